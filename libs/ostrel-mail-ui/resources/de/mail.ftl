# Texte des Mail-Moduls, Deutsch.
# Schlüssel: mail-<bereich>-<name>. Hinweise (Tooltips) sind eigene Schlüssel mit -tip.
# Datum, Uhrzeit und Zahlen stehen nie hier: Sie kommen fertig formatiert als Argument.

## Ordner (Systemordner heißen nach ihrer Rolle)
mail-folder-inbox = Posteingang
mail-folder-drafts = Entwürfe
mail-folder-sent = Gesendete Elemente
mail-folder-trash = Gelöschte Elemente
mail-folder-archive = Archiv
mail-folder-junk = Junk-E-Mail
mail-folder-outbox = Postausgang

## Befehle im Menüband
mail-ribbon-new-mail = Neue E-Mail
mail-ribbon-new-mail-tip = Neue E-Mail (Strg+N)
mail-ribbon-delete = Löschen
mail-ribbon-delete-tip = Löschen (Entf)
mail-ribbon-delete-forever-tip = Endgültig löschen (Entf)
mail-ribbon-archive = Archivieren
mail-ribbon-archive-tip = In das Archiv verschieben
mail-ribbon-move = Verschieben
mail-ribbon-reply = Antworten
mail-ribbon-reply-tip = Antworten (Strg+R)
mail-ribbon-reply-all = Allen antworten
mail-ribbon-reply-all-tip = Allen antworten (Strg+Umschalt+R)
mail-ribbon-reply-meeting = Mit Besprechung antworten
mail-ribbon-reply-meeting-tip = Lädt den Absender und alle Empfänger zu einer Besprechung mit diesem Betreff ein.
mail-ribbon-forward = Weiterleiten
mail-ribbon-forward-tip = Weiterleiten (Strg+F)
mail-ribbon-read-unread = Ungelesen/Gelesen
mail-ribbon-mark-read-tip = Als gelesen markieren
mail-ribbon-mark-unread-tip = Als ungelesen markieren
mail-ribbon-categories = Kategorien
mail-ribbon-flag = Nachverfolgen
mail-ribbon-flag-tip = Zur Nachverfolgung kennzeichnen
mail-ribbon-unflag-tip = Kennzeichnung entfernen
mail-ribbon-filter = Filtern
mail-ribbon-filter-all = Alle
mail-ribbon-filter-unread = Ungelesen
mail-ribbon-filter-flagged = Gekennzeichnet
mail-ribbon-filter-attachments = Mit Anhang
mail-ribbon-filter-important = Wichtigkeit: hoch
mail-ribbon-sync = Senden/Empfangen
mail-ribbon-sync-tip = Alle Ordner senden/empfangen (F9)

## Kategorien im Menü
mail-categories-clear = Alle Kategorien löschen

## Nachrichtenliste, Suchfeld und seine Vorschläge
mail-list-name = Nachrichten
mail-list-unread = Ungelesen
mail-list-attachment = Anhang
mail-list-flagged = Markiert
mail-list-importance-high = Wichtigkeit: hoch
mail-list-importance-low = Wichtigkeit: niedrig
mail-list-empty = Keine Nachrichten
mail-list-draft-badge = [Entwurf]
mail-list-sort-by-date = Nach Datum ↓
mail-list-search-placeholder = Suchen (Strg+E)
mail-list-search-results = Suchergebnisse
mail-list-search-all-folders = Alle Ordner
mail-list-search-all-folders-tip = In allen Ordnern suchen statt nur in diesem
mail-list-search-best = Beste Treffer
mail-list-search-more = Weitere Treffer vom Server
mail-list-search-order-relevance = Nach Relevanz
mail-list-search-order-date = Nach Datum
mail-list-search-order-tip = Treffer nach Relevanz oder nach Datum ordnen
mail-list-search-indexing = Suchindex wird aufgebaut ({ $percent } %)
mail-search-suggestions = Suchvorschläge
mail-search-key-from = von
mail-search-key-to = an
mail-search-key-subject = betreff
mail-search-key-attachment = anhang
mail-search-key-has = hat
mail-search-key-is = ist
mail-search-key-category = kategorie
mail-search-key-folder = ordner
mail-search-key-date = datum
mail-search-value-attachment = anhang
mail-search-value-unread = ungelesen
mail-search-value-read = gelesen
mail-search-value-flagged = markiert
mail-search-value-today = heute
mail-search-value-yesterday = gestern
mail-search-value-this-week = diese woche
mail-search-value-last-week = letzte woche
mail-search-value-this-month = dieser monat
mail-search-value-last-month = letzter monat
mail-search-about-from = Absender (Name oder Adresse)
mail-search-about-to = Empfänger (An und Cc)
mail-search-about-subject = Wort im Betreff
mail-search-about-attachment = Name eines Anhangs
mail-search-about-has = Mit Anhang
mail-search-about-is = Ungelesen, gelesen oder markiert
mail-search-about-category = Farbkategorie
mail-search-about-folder = Ordner
mail-search-about-date = Heute, gestern, diese Woche, 2026-11, >2026-10-01
mail-search-about-contact = Person
mail-list-group-future = Künftig
mail-list-group-today = Heute
mail-list-group-yesterday = Gestern
mail-list-group-last-week = Letzte Woche
mail-list-group-earlier-this-month = Früher in diesem Monat
mail-list-status = { $count ->
        [one] { $count } Element
       *[other] { $count } Elemente
    }
mail-list-status-unread = { $count ->
        [one] { $count } Element · { $unread } ungelesen
       *[other] { $count } Elemente · { $unread } ungelesen
    }
mail-list-status-selected = { $count ->
        [one] { $count } Element · { $selected } ausgewählt
       *[other] { $count } Elemente · { $selected } ausgewählt
    }
mail-list-status-unread-selected = { $count ->
        [one] { $count } Element · { $unread } ungelesen · { $selected } ausgewählt
       *[other] { $count } Elemente · { $unread } ungelesen · { $selected } ausgewählt
    }
mail-list-hits-folder = { $count ->
        [0] Keine Treffer
        [one] { $count } Treffer in diesem Ordner
       *[other] { $count } Treffer in diesem Ordner
    }
mail-list-hits-all = { $count ->
        [0] Keine Treffer
        [one] { $count } Treffer in allen Ordnern
       *[other] { $count } Treffer in allen Ordnern
    }
mail-list-hits-folder-selected = { $count ->
        [0] Keine Treffer · { $selected } ausgewählt
        [one] { $count } Treffer in diesem Ordner · { $selected } ausgewählt
       *[other] { $count } Treffer in diesem Ordner · { $selected } ausgewählt
    }
mail-list-hits-all-selected = { $count ->
        [0] Keine Treffer · { $selected } ausgewählt
        [one] { $count } Treffer in allen Ordnern · { $selected } ausgewählt
       *[other] { $count } Treffer in allen Ordnern · { $selected } ausgewählt
    }

## Reihenfolge der fertig formatierten Datumsteile
mail-date-weekday-time = { $weekday } { $time }
mail-date-header = { $weekday } { $date } { $time }
mail-date-long = { $date } { $time }

## Lesebereich (auch Lesebestätigungen, Prüfzeichen für Absender und Signatur, Absenderwarnungen, Regeln für Anhänge)
mail-reading-empty = Wählen Sie eine Nachricht aus
mail-reading-several-hint = Befehle im Menüband wirken auf alle gewählten Nachrichten
mail-reading-several-selected = { $count ->
        [one] { $count } Nachricht ausgewählt
       *[other] { $count } Nachrichten ausgewählt
    }
mail-reading-body-offline = Der Text dieser Nachricht ist noch nicht geladen. Er folgt, sobald der Server erreichbar ist.
mail-reading-header-to = An:
mail-reading-header-cc = Cc:
mail-reading-header-more = und { $count } weitere
mail-reading-popped-out-hint = Diese Antwort ist in einem eigenen Fenster geöffnet.
mail-reading-show-window = Fenster zeigen
mail-reading-show-light = Hell anzeigen
mail-reading-show-light-tip = Diese Nachricht mit hellem Hintergrund anzeigen, wie vom Absender gestaltet
mail-reading-show-dark = Dunkel anzeigen
mail-reading-show-dark-tip = Diese Nachricht wieder an das dunkle Design angepasst anzeigen
mail-reading-images-blocked = Bilder wurden nicht geladen, um Ihre Privatsphäre zu schützen.
mail-reading-images-show = Bilder anzeigen
mail-reading-images-show-tip = Die Bilder dieser Nachricht vom Server des Absenders laden
mail-reading-images-always = Immer von diesem Absender
mail-reading-images-always-tip = Bilder in Nachrichten dieses Absenders künftig ohne Nachfrage laden
mail-reading-images-over-limit = { $count ->
        [one] Ein Bild wurde nicht geladen: Eine Nachricht lädt höchstens { $limit } Bilder.
       *[other] { $count } Bilder wurden nicht geladen: Eine Nachricht lädt höchstens { $limit } Bilder.
    }
mail-reading-menu-copy = Kopieren
mail-reading-menu-select-all = Alles markieren
mail-reading-menu-open-link = Link öffnen
mail-reading-menu-copy-link = Adresse kopieren
mail-reading-menu-save-image = Bild speichern unter …
mail-reading-link-blocked = Dieser Link wird aus Sicherheitsgründen nicht geöffnet
mail-reading-link-mismatch = Achtung: Der Text nennt { $shown }, der Link führt zu { $actual }
mail-reading-link-confirm = Zum Öffnen noch einmal klicken
mail-reading-document = Nachrichtentext
mail-reading-image-default-name = Bild
mail-reading-importance-high = Diese Nachricht wurde mit hoher Wichtigkeit gesendet.
mail-reading-importance-low = Diese Nachricht wurde mit niedriger Wichtigkeit gesendet.
mail-reading-receipt-requested = Der Absender hat eine Lesebestätigung an { $address } angefordert.
mail-reading-receipt-send = Senden
mail-reading-receipt-decline = Nicht senden
mail-reading-receipt-send-unsupported = Der Server kann keine Lesebestätigungen senden. Die Bitte bleibt offen.
mail-receipt-mdn-subject = Gelesen: { $subject }
mail-receipt-mdn-body =
    Ihre Nachricht

    {"    "}An: { $to }
    {"    "}Betreff: { $subject }
    {"    "}Gesendet: { $sent }

    wurde am { $displayed } angezeigt. Das bestätigt nur, dass die Nachricht auf dem Bildschirm des Empfängers angezeigt wurde, nicht, dass sie gelesen oder verstanden wurde.
mail-reading-encrypted = Diese Nachricht ist verschlüsselt. Ihr Inhalt lässt sich noch nicht anzeigen.
mail-reading-truncated = Diese Nachricht wird unvollständig angezeigt: Der Server hat nur einen Teil geliefert.
mail-reading-encoding-problem = Teile dieser Nachricht ließen sich nicht richtig lesen und werden womöglich falsch angezeigt.
mail-reading-notice-dismiss = Hinweis schließen
mail-reading-too-large = Diese Nachricht ist sehr groß. Sie wird als reiner Text gezeigt, damit sie schnell öffnet.
mail-reading-too-large-show = Wie gestaltet anzeigen
mail-reading-html-failed = Die Nachricht ließ sich nicht wie gestaltet darstellen und wird als reiner Text gezeigt.
mail-reading-auth-verified = Absender bestätigt
mail-reading-auth-verified-detail = Der Mailserver hat geprüft, dass diese Nachricht von der Domain des Absenders stammt (DKIM/DMARC).
mail-reading-auth-failed = Absender nicht bestätigt
mail-reading-auth-failed-detail = Die Prüfung der Absender-Domain ist fehlgeschlagen. Die Nachricht kann gefälscht sein.
mail-reading-signature-valid = Digital signiert
mail-reading-signature-valid-detail = Die digitale Signatur ist gültig. Der Inhalt wurde seit dem Signieren nicht verändert.
mail-reading-signature-invalid = Signatur ungültig
mail-reading-signature-invalid-detail = Die digitale Signatur passt nicht zum Inhalt oder zum Absender.
mail-reading-signature-unverified = Digital signiert (nicht geprüft)
mail-reading-signature-unverified-detail = Die Nachricht trägt eine digitale Signatur. { -product-name } prüft Signaturen noch nicht: Ob sie gültig ist, ist nicht bekannt.
mail-reading-sender-external = Extern
mail-reading-sender-external-detail = Diese Nachricht kommt von außerhalb Ihrer Organisation. Seien Sie vorsichtig mit Links, Anhängen und Bitten um Zahlungen oder Daten.
mail-reading-sender-warning-name-colleague = Vorsicht: Der Absender nennt sich „{ $name }“, schreibt aber von einer externen Adresse ({ $address }). In Ihrer Organisation hat { $name } die Adresse { $known }.
mail-reading-sender-warning-name-contact = Vorsicht: Der Absender nennt sich „{ $name }“, schreibt aber von einer anderen Adresse ({ $address }). In Ihren Kontakten hat { $name } die Adresse { $known }.
mail-reading-sender-warning-domain = Vorsicht: Die Absender-Domain { $domain } sieht aus wie { $similar }, ist aber eine andere.
mail-reading-sender-warning-mixed-script = Vorsicht: Die Absender-Domain { $domain } mischt Buchstaben verschiedener Alphabete. Das wird genutzt, um bekannte Namen nachzuahmen.
mail-reading-sender-warning-spoofed = Vorsicht: Diese Nachricht gibt sich als intern aus ({ $address }), kam aber von außerhalb, und Ihr Mailserver konnte den Absender nicht bestätigen.
mail-reading-sender-warning-name-address = Vorsicht: Der Name des Absenders zeigt die Adresse { $shown }, die Nachricht kommt aber von { $address }.
mail-reading-sender-warning-why = Warum sehe ich das?
mail-reading-sender-warning-why-name = Betrüger geben sich gern als Kollegen oder Geschäftspartner aus, damit man ihrer Nachricht vertraut. Prüfen Sie die Adresse, bevor Sie antworten oder etwas öffnen.
mail-reading-sender-warning-why-domain = Betrüger registrieren Domains, die bekannten zum Verwechseln ähnlich sehen, damit ihre Nachricht vertrauenswürdig wirkt. Prüfen Sie die Domain Buchstabe für Buchstabe, bevor Sie antworten oder etwas öffnen.
mail-reading-sender-warning-why-spoofed = Mail aus Ihrer Organisation wird intern zugestellt. Diese Nachricht kam von außerhalb, obwohl ihre Absenderadresse zu Ihrer Organisation gehört; die Adresse kann also gefälscht sein.
mail-reading-attachment-open = Öffnen
mail-reading-attachment-menu-tip = Öffnen oder speichern
mail-reading-attachment-open-failed = „{ $name }“ konnte nicht geöffnet werden.
mail-attachment-policy-blocked = Von Ihrer Organisation nicht zugelassen
mail-attachment-policy-blocked-named = „{ $name }“: von Ihrer Organisation nicht zugelassen.
mail-attachment-policy-reason-not-allowed = Dateien dieses Typs lässt Ihre Organisation nicht zu.
mail-attachment-policy-reason-no-extension = Der Dateiname hat keine Endung; der Typ ist unklar.
mail-attachment-policy-reason-mismatch = Der Inhalt passt nicht zur Endung des Dateinamens. So werden gefährliche Dateien getarnt.
mail-attachment-policy-reason-executable = Die Datei enthält ein Programm oder Skript.
mail-attachment-policy-reason-macro = Die Datei enthält Makros oder aktive Inhalte.
mail-attachment-policy-reason-save-only = Ihre Organisation erlaubt für diesen Dateityp nur das Speichern.
mail-attachment-policy-reason-never-open = Programme und Skripte öffnet { -product-name } nie direkt. Speichern Sie die Datei nur, wenn Sie dem Absender vertrauen.

## Verfassen (Felder, Signaturen, Betreff-Präfixe, Kopfzeilen des Zitats, Probleme beim Verfassen)
mail-compose-field-from = Von
mail-compose-reply-external = Sie antworten an eine externe Adresse: { $address }. Die ursprüngliche Nachricht kam mit einer Warnung zum Absender.
mail-compose-field-to = An
mail-compose-field-cc = Cc
mail-compose-field-bcc = Bcc
mail-compose-field-subject = Betreff
mail-compose-field-options = Optionen
mail-compose-show-cc-tip = Zeile „Cc“ einblenden
mail-compose-show-bcc-tip = Zeile „Bcc“ einblenden
mail-compose-recipient-remove = Entfernen
mail-compose-recipient-invalid = Ungültige Adresse
mail-compose-send = Senden
mail-compose-send-tip = Senden (Strg+Enter)
mail-compose-discard = Verwerfen
mail-compose-save-draft = Entwurf speichern
mail-compose-pop-out = Ausklappen
mail-compose-pop-out-tip = In eigenem Fenster öffnen
mail-compose-cancel = Abbrechen
mail-compose-attach = Anhängen
mail-compose-attach-tip = Dateien anhängen (auch per Ziehen oder Strg+V)
mail-compose-signature = Signatur
mail-compose-signature-default = Standard
mail-compose-signature-none = Keine Signatur
mail-compose-signature-manage = Signaturen verwalten …
mail-compose-hint = Enter im Zitat teilt es zum Dazwischenantworten · Tippen am Ende einer Zitatzeile beginnt eine Antwort darunter
mail-compose-window-title = { $subject } – Nachricht
mail-compose-window-title-untitled = Unbenannt – Nachricht
mail-compose-discard-title = Entwurf verwerfen?
mail-compose-discard-changed-text = Die Nachricht wurde geändert. Sie können sie als Entwurf speichern oder verwerfen.
mail-compose-discard-saved-text = Der gespeicherte Entwurf wird endgültig gelöscht.
mail-compose-no-subject-title = Ohne Betreff senden?
mail-compose-no-subject-text = Diese Nachricht hat keinen Betreff.
mail-compose-send-anyway = Trotzdem senden
mail-compose-signature-greeting = Viele Grüße
mail-compose-prefix-reply = AW
mail-compose-prefix-forward = WG
mail-compose-prefixed-subject = { $prefix }: { $subject }
mail-compose-quote-from = Von:
mail-compose-quote-sent = Gesendet:
mail-compose-quote-to = An:
mail-compose-quote-cc = Cc:
mail-compose-quote-subject = Betreff:
mail-compose-problem-no-recipient = Geben Sie mindestens einen Empfänger an.
mail-compose-problem-invalid-recipient = „{ $address }“ ist keine gültige Adresse.
mail-compose-problem-invalid-recipients = { $count } Empfänger haben keine gültige Adresse.
mail-compose-problem-too-large = Die Anhänge sind zu groß. Der Server nimmt höchstens { $megabytes } MB an.

## Meldungen
mail-notice-sent = Nachricht gesendet
mail-notice-draft-saved = Entwurf gespeichert
mail-notice-sync-done = Alle Ordner sind auf dem neuesten Stand
mail-notice-trashed = { $count ->
        [one] { $count } Nachricht in „Gelöschte Elemente“ verschoben
       *[other] { $count } Nachrichten in „Gelöschte Elemente“ verschoben
    }
mail-notice-deleted-forever = { $count ->
        [one] { $count } Nachricht endgültig gelöscht
       *[other] { $count } Nachrichten endgültig gelöscht
    }
mail-notice-deleted-mixed = { $count } Nachrichten gelöscht, davon { $forever } endgültig
mail-notice-moved = { $count ->
        [one] { $count } Nachricht nach „{ $folder }“ verschoben
       *[other] { $count } Nachrichten nach „{ $folder }“ verschoben
    }

## Fehler der Datenquelle
mail-error-unknown-message = Die Nachricht gibt es nicht mehr.
mail-error-unknown-folder = Den Ordner gibt es nicht mehr.
mail-error-unknown-account = Das Konto gibt es nicht mehr.
mail-error-missing-folder = Dem Konto fehlt der Ordner „{ $folder }“.
mail-error-offline = Der Server ist nicht erreichbar. Die Änderung wurde zurückgenommen.
mail-error-rejected = Der Server hat die Änderung abgelehnt. Sie wurde zurückgenommen.
mail-error-sender-not-allowed = Sie haben keine Berechtigung, von dieser Adresse zu senden. Wählen Sie unter „Von“ eine andere Adresse, oder bitten Sie Ihre Administration um die Berechtigung „Senden als“.
mail-error-unsupported = Das geht mit diesem Postfach noch nicht.
mail-error-folder-name = Dieser Ordnername ist nicht zulässig.
mail-error-folder-exists = Hier gibt es schon einen Ordner mit diesem Namen.
mail-error-folder-protected = Dieser Ordner lässt sich nicht ändern.
mail-error-folder-move = Der Ordner lässt sich dorthin nicht verschieben.

## Editor-Befehle im Menüband und seinem Überlauf
mail-editor-undo = Rückgängig
mail-editor-undo-tip = Rückgängig (Strg+Z)
mail-editor-redo = Wiederholen
mail-editor-redo-tip = Wiederholen (Strg+Y)
mail-editor-shrink = Schrift kleiner
mail-editor-shrink-tip = { $size ->
        [0] Schrift kleiner (Strg+[) · jetzt Standard
       *[other] Schrift kleiner (Strg+[) · jetzt { $size } pt
    }
mail-editor-grow = Schrift größer
mail-editor-grow-tip = { $size ->
        [0] Schrift größer (Strg+]) · jetzt Standard
       *[other] Schrift größer (Strg+]) · jetzt { $size } pt
    }
mail-editor-bold = Fett
mail-editor-bold-tip = Fett (Strg+B)
mail-editor-italic = Kursiv
mail-editor-italic-tip = Kursiv (Strg+I)
mail-editor-underline = Unterstrichen
mail-editor-underline-tip = Unterstrichen (Strg+U)
mail-editor-strike = Durchgestrichen
mail-editor-strike-tip = Durchgestrichen (Strg+Umschalt+X)
mail-ribbon-more-commands = Weitere Befehle

## Zustand der Datenquelle, Postausgang, Anhänge, Speichern von Nachrichten, Teiler der Bereiche
mail-source-ready = Verbunden
mail-source-connecting = Verbinden …
mail-source-syncing = Abgleich läuft …
mail-source-offline = Offline seit { $time }
mail-source-signed-out = Anmeldung erforderlich
mail-source-not-configured = Nicht verbunden: Angaben zum Server fehlen
mail-source-failing = Der Server meldet Fehler
mail-source-retry = Erneut versuchen
mail-delivery-sending = Wird gesendet …
mail-delivery-failed = Senden fehlgeschlagen: { $reason }
mail-delivery-retry = Erneut senden
mail-delivery-edit = Als Entwurf bearbeiten
mail-attachment-unavailable = Zu diesem Anhang gibt es keine Daten.
mail-attachment-save-tip = Speichern unter …
mail-attachment-default-name = Anhang
mail-attachment-loading = „{ $name }“ wird geladen …
mail-attachment-saved = „{ $name }“ gespeichert
mail-attachment-save-failed = „{ $name }“ konnte nicht gespeichert werden.
mail-attachment-copy = Kopieren
mail-attachment-copied = „{ $name }“ kopiert. Im Explorer lässt sie sich mit Strg+V einfügen.
mail-attachment-copy-failed = „{ $name }“ konnte nicht kopiert werden.
mail-message-save-as = Speichern unter …
mail-message-file-default-name = Nachricht
mail-message-unavailable = Diese Nachricht lässt sich nicht als Datei speichern.
mail-message-save-many = Speichern in einem Ordner …
mail-message-saved-many = { $count ->
        [one] { $count } Nachricht gespeichert
       *[other] { $count } Nachrichten gespeichert
    }
mail-message-save-many-failed = { $saved } von { $total } Nachrichten gespeichert, { $failed } nicht.
mail-image-placeholder = [Bild]
mail-notice-sending = Wird gesendet …
mail-panes-resize-folders = Breite des Ordnerbereichs
mail-panes-folders = Ordner
mail-panes-reading = Lesebereich
mail-panes-module = E-Mail
mail-panes-resize-list = Breite der Nachrichtenliste

## Kontextmenüs, Ziehen, Ordnerverwaltung, Optionen beim Verfassen und abgelehnte Anhänge
mail-folder-favorites = Favoriten
mail-drag-folder = Ordner verschieben
mail-drag-messages = { $count ->
        [one] { $count } Nachricht
       *[other] { $count } Nachrichten
    }
mail-menu-open = Öffnen
mail-menu-nothing-selected = Keine Nachricht ausgewählt
mail-menu-mark-read = Als gelesen markieren
mail-menu-mark-unread = Als ungelesen markieren
mail-folder-new = Neuer Ordner …
mail-folder-rename = Umbenennen …
mail-folder-delete = Ordner löschen …
mail-folder-mark-all-read = Alle als gelesen markieren
mail-folder-empty = Ordner leeren …
mail-folder-favorite-add = Zu Favoriten hinzufügen
mail-folder-favorite-remove = Aus Favoriten entfernen
mail-folder-new-title = Neuer Ordner
mail-folder-rename-title = Ordner umbenennen
mail-folder-name-placeholder = Name des Ordners
mail-folder-create = Erstellen
mail-folder-rename-confirm = Umbenennen
mail-folder-delete-title = Ordner löschen
mail-folder-delete-question = Soll der Ordner „{ $folder }“ mit allen Unterordnern gelöscht werden?
mail-folder-delete-confirm = Löschen
mail-folder-empty-title = Ordner leeren
mail-folder-empty-question = { $count ->
        [one] Soll { $count } Nachricht in „{ $folder }“ endgültig gelöscht werden? Das lässt sich nicht rückgängig machen.
       *[other] Sollen { $count } Nachrichten in „{ $folder }“ endgültig gelöscht werden? Das lässt sich nicht rückgängig machen.
    }
mail-folder-empty-confirm = Endgültig löschen
mail-folder-marked-read = { $count ->
        [one] { $count } Nachricht als gelesen markiert
       *[other] { $count } Nachrichten als gelesen markiert
    }
mail-folder-emptied = { $count ->
        [one] { $count } Nachricht endgültig gelöscht
       *[other] { $count } Nachrichten endgültig gelöscht
    }
mail-folder-name-empty = Der Ordner braucht einen Namen.
mail-folder-name-too-long = Der Name ist zu lang (höchstens 120 Zeichen).
mail-folder-name-forbidden = Der Name darf keinen Schrägstrich und keine Steuerzeichen enthalten.
mail-folder-name-exists = Hier gibt es schon einen Ordner mit diesem Namen.
mail-compose-attach-remove = Anhang entfernen
mail-compose-importance-high = Wichtigkeit: hoch
mail-compose-importance-high-tip = Als wichtig kennzeichnen. Der Empfänger sieht ein Ausrufezeichen.
mail-compose-importance-low = Wichtigkeit: niedrig
mail-compose-importance-low-tip = Als weniger wichtig kennzeichnen
mail-compose-receipt = Lesebestätigung anfordern
mail-compose-receipt-tip = Bittet die Empfänger um eine Bestätigung, wenn sie die Nachricht gelesen haben. Sie können das ablehnen.
mail-compose-attach-unreadable = { $count ->
        [one] Eine Datei konnte nicht gelesen werden.
       *[other] { $count } Dateien konnten nicht gelesen werden.
    }
mail-compose-attach-rejected-policy = „{ $name }“ wurde nicht angehängt. { $reason } Wenden Sie sich an Ihre Administration, wenn Sie diesen Dateityp brauchen.
mail-compose-attach-rejected-too-large = „{ $name }“ ({ $size }) wurde nicht angehängt: Der Server nimmt Dateien bis { $limit } an. Verkleinern Sie die Datei oder teilen Sie sie über „Dateien“ und senden Sie den Link.
mail-compose-attach-rejected-total = „{ $name }“ wurde nicht angehängt: Die Anhänge dürfen zusammen höchstens { $limit } groß sein, es hängen schon { $attached } an.
mail-compose-attach-rejected-more = { $count ->
        [one] Eine weitere Datei wurde ebenfalls nicht angehängt.
       *[other] { $count } weitere Dateien wurden ebenfalls nicht angehängt.
    }
mail-compose-image-refused = Das Bild ({ $size }) wurde nicht eingefügt: Der Server nimmt Dateien bis { $limit } an.
mail-notice-copied = { $count ->
        [one] { $count } Nachricht nach „{ $folder }“ kopiert
       *[other] { $count } Nachrichten nach „{ $folder }“ kopiert
    }

## Texte des Editors selbst: Dialoge und Kontextmenü
mail-editor-text-link-address = Adresse
mail-editor-text-link-text = Angezeigter Text
mail-editor-text-link-invalid = Bitte eine Webadresse (https://…) oder eine Mailadresse angeben.
mail-editor-text-link-remove = Link entfernen
mail-editor-text-image-alt = Alternativtext
mail-editor-text-apply = OK
mail-editor-text-cancel = Abbrechen
mail-editor-text-spell-ignore = Ignorieren
mail-editor-text-spell-add = Zum Wörterbuch hinzufügen
mail-editor-text-spell-none = Keine Vorschläge
mail-editor-text-spell-loading = Vorschläge werden ermittelt …
mail-editor-text-image-size = Größe
mail-editor-text-name = Nachrichtentext
mail-editor-text-findings = Hinweise zur Schreibweise
mail-editor-text-image-placeholder = [Bild]
mail-editor-text-cut = Ausschneiden
mail-editor-text-copy = Kopieren
mail-editor-text-paste = Einfügen
mail-editor-text-paste-plain = Nur Text einfügen
mail-editor-text-select-all = Alles markieren
mail-editor-text-link-insert = Link …
mail-editor-text-link-edit = Link bearbeiten …
mail-editor-text-link-open = Link öffnen

## Geplantes Senden, Hinweis außerhalb der Arbeitszeit, Versandstatus, Datums- und Zeitfelder
mail-compose-send-later = Später senden
mail-compose-send-later-tip = Die Nachricht wird zum gewählten Zeitpunkt vom Server gesendet, auch wenn { -product-name } dann geschlossen ist.
mail-compose-send-later-unavailable = Der Server bietet kein geplantes Senden an.
mail-compose-send-later-custom = Zeitpunkt wählen …
mail-compose-send-later-at = { $day ->
        [tomorrow] Morgen, { $time }
       *[other] { $weekday }, { $time }
    }
mail-compose-after-hours = Sie schreiben außerhalb Ihrer Arbeitszeit. { $day ->
        [today] Heute um { $time } senden?
        [tomorrow] Morgen um { $time } senden?
       *[other] Am { $date } um { $time } senden?
    }
mail-compose-after-hours-accept = Dann senden
mail-compose-after-hours-dismiss = Hinweis schließen
mail-send-later-title = Später senden
mail-send-later-text = Wann soll die Nachricht gesendet werden?
mail-send-later-date = Datum
mail-send-later-time = Uhrzeit
mail-send-later-ok = Planen
mail-send-later-in-past = Der Zeitpunkt liegt nicht in der Zukunft.
mail-send-later-too-far = So weit im Voraus nimmt der Server keine Nachricht an.
mail-scheduled-notice = { $day ->
        [today] Die Nachricht wird heute um { $time } gesendet.
        [tomorrow] Die Nachricht wird morgen um { $time } gesendet.
       *[other] Die Nachricht wird am { $date } um { $time } gesendet.
    }
mail-delivery-scheduled = { $day ->
        [today] Geplant: wird heute um { $time } gesendet.
        [tomorrow] Geplant: wird morgen um { $time } gesendet.
       *[other] Geplant: wird am { $date } um { $time } gesendet.
    }
mail-delivery-cancel = Senden abbrechen
mail-delivery-cancel-tip = Diese Nachricht nicht senden und zurück in die Entwürfe legen
mail-delivery-cancelled = Versand abgebrochen. Die Nachricht liegt wieder unter „Entwürfe“.
mail-weekday-and-date = { $weekday } { $date }
mail-date-placeholder = Datum
mail-date-open = Kalender öffnen
mail-date-previous-month = Voriger Monat
mail-date-next-month = Nächster Monat
mail-date-today = Heute
mail-date-clear = Datum leeren
mail-date-invalid = Kein gültiges Datum
mail-date-week = KW
mail-time-placeholder = Uhrzeit
mail-time-open = Uhrzeiten zeigen
mail-time-invalid = Keine gültige Uhrzeit

## Verfassen von außen (mailto:, Befehlszeile, Übergabe)
mail-compose-offer = Dieser Aufruf möchte folgende Dateien anhängen: { $files }
mail-compose-offer-accept = Anhängen
mail-compose-offer-ignore = Ignorieren
mail-compose-external-skipped = { $count ->
        [one] Eine Datei konnte nicht übernommen werden (fehlt, ist zu groß oder keine lokale Datei).
       *[other] { $count } Dateien konnten nicht übernommen werden (fehlen, sind zu groß oder keine lokalen Dateien).
    }

## Automatische Antworten, Kontokarten im Backstage-Bereich, geöffnete Nachrichtendateien
mail-vacation-section = Automatische Antworten (Abwesenheit)
mail-vacation-action = Automatische Antworten
mail-vacation-title = Automatische Antworten
mail-vacation-enabled = Automatische Antworten senden
mail-vacation-period = Nur in diesem Zeitraum senden
mail-vacation-start = Beginn
mail-vacation-end = Ende
mail-vacation-subject = Betreff
mail-vacation-subject-placeholder = Ohne Angabe wählt der Server den Betreff
mail-vacation-text = Antwort an die Absender
mail-vacation-text-placeholder = Ich bin bis … nicht im Büro und lese meine E-Mails danach.
mail-vacation-note = Die Antwort geht an alle Absender, innerhalb wie außerhalb der Organisation.
mail-vacation-ok = Speichern
mail-vacation-invalid = Datum oder Uhrzeit ist nicht gültig.
mail-vacation-end-before-start = Das Ende liegt nicht nach dem Beginn.
mail-vacation-end-in-past = Das Ende liegt in der Vergangenheit.
mail-vacation-empty-text = Geben Sie einen Text für die Antwort ein.
mail-vacation-saved-on = Automatische Antworten sind eingeschaltet.
mail-vacation-saved-off = Automatische Antworten sind ausgeschaltet.
mail-vacation-state-off = Aus. Informieren Sie Absender, dass Sie nicht im Büro sind oder E-Mails nicht beantworten können.
mail-vacation-state-on = Ein: Absender erhalten Ihre Abwesenheitsnotiz.
mail-vacation-state-until = Ein bis { $end }: Absender erhalten Ihre Abwesenheitsnotiz.
mail-vacation-state-scheduled = Geplant von { $start } bis { $end }.
mail-vacation-state-scheduled-open = Geplant ab { $start }.
mail-vacation-state-ended = Aus: Der eingestellte Zeitraum ist vorbei.
mail-vacation-notice = Automatische Antworten sind aktiv: Absender erhalten Ihre Abwesenheitsnotiz.
mail-vacation-notice-until = Automatische Antworten sind bis { $end } aktiv: Absender erhalten Ihre Abwesenheitsnotiz.
mail-vacation-turn-off = Ausschalten
mail-account-shared = Freigegeben
mail-account-storage = { $used } von { $limit } belegt
mail-account-storage-full = Fast voll: { $used } von { $limit } belegt
mail-file-account-name = Datei
mail-file-window-title = { $subject } – Nachricht
mail-file-notice = Aus der Datei „{ $name }“ geöffnet. Die Nachricht liegt nicht in Ihrem Postfach; Antworten und Weiterleiten beginnen eine neue Nachricht.
mail-file-back = Zurück
mail-file-back-tip = Zurück zur umschließenden Nachricht
mail-file-save-eml = Als .eml speichern …
mail-file-save-eml-tip = Diese Nachricht als .eml-Datei speichern
mail-file-open-failed = „{ $name }“ lässt sich nicht öffnen. { $reason }
mail-file-error-empty = Die Datei ist leer.
mail-file-error-too-large = Die Datei ist mit { $size } MB zu groß zum Öffnen (höchstens { $limit } MB).
mail-file-error-not-a-message = Die Datei enthält keine Nachricht, die sich lesen lässt (weder .eml noch .msg).
mail-file-error-damaged = Die Outlook-Datei ist beschädigt oder unvollständig.
mail-file-error-not-a-mail-item = Die Outlook-Datei enthält keine Nachricht, sondern ein anderes Element ({ $class }).
mail-file-error-too-much = Die Nachricht enthält zusammen zu viele Daten (stark verschachtelt oder aufgebläht) und wird nicht geöffnet.
mail-file-error-unreadable = Die Datei lässt sich nicht lesen.
