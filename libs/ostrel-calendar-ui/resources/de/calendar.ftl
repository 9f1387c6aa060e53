# Texte des Kalender-Moduls, Deutsch.
# Schlüssel: calendar-<bereich>-<name>. Tooltips enden auf "-tooltip" (Menüband,
# Antworten, Besprechung) oder "-tip" (Editorbefehle).
# Daten, Uhrzeiten und Zahlen kommen fertig formatiert als Argumente; hier steht nie ein
# Datumsmuster. Nur Anzahlen ($count, $minutes, $total, $free, $size) sind Zahlen.

## Ansichten
calendar-week-column = KW
calendar-time-range = { $start }–{ $end }
calendar-day-column = { $weekday } { $day }
calendar-detail-separator = { " · " }
calendar-title-with-status = { $title } ({ $status })
calendar-month-timed = { $time } { $title }
calendar-day-today = { $date }, heute
calendar-month-more =
    { $count ->
        [one] +{ $count } weiterer
       *[other] +{ $count } weitere
    }
calendar-series-word = Serie
calendar-show-as-free = Frei
calendar-show-as-tentative = Mit Vorbehalt
calendar-show-as-busy = Gebucht
calendar-show-as-away = Abwesend
calendar-status-word-free = Frei
calendar-status-word-tentative = Vorbehalt
calendar-status-word-away = Abwesend
calendar-status-word-cancelled = Abgesagt
calendar-status-word-private = Privat
calendar-private = Privat
calendar-private-secret = Privat (geheim)
calendar-private-tooltip = Als privat kennzeichnen: Wer den Kalender sonst lesen darf, sieht nur die belegte Zeit
calendar-private-appointment = Privater Termin

## Seitenleiste und Kopf
calendar-my-calendars = Meine Kalender
calendar-shared-calendars = Freigegebene Kalender
calendar-default-name = Kalender
calendar-read-only = Schreibgeschützt
calendar-today = Heute
calendar-back = Zurück
calendar-forward = Vor

## Menüband des Kalenders
calendar-ribbon-new-event = Neuer Termin
calendar-ribbon-new-event-tooltip = Neuer Termin (Strg+Umschalt+A)
calendar-ribbon-new-meeting = Neue Besprechung
calendar-ribbon-new-meeting-tooltip = Neue Besprechung (Strg+Umschalt+Q)
calendar-ribbon-today-tooltip = Heute (Strg+T)
calendar-ribbon-next-seven-days = Nächste 7 Tage
calendar-ribbon-view-day = Tag
calendar-ribbon-view-day-tooltip = Tagesansicht (Strg+Alt+1)
calendar-ribbon-view-work-week = Arbeitswoche
calendar-ribbon-view-work-week-tooltip = Arbeitswoche (Strg+Alt+2)
calendar-ribbon-view-week = Woche
calendar-ribbon-view-week-tooltip = Woche (Strg+Alt+3)
calendar-ribbon-view-month = Monat
calendar-ribbon-view-month-tooltip = Monat (Strg+Alt+4)

## Terminfenster: Titel, Menüband, Erinnerungen und Kategorien
calendar-event-window-title = { $title } – Termin
calendar-event-window-untitled = Unbenannt – Termin
calendar-event-save-and-close = Speichern & schließen
calendar-event-save-and-close-tooltip = Termin speichern und Fenster schließen (Strg+S)
calendar-event-send = Senden
calendar-event-send-tooltip = Einladung an die Teilnehmer senden und Fenster schließen
calendar-event-delete = Löschen
calendar-event-delete-tooltip = Termin löschen
calendar-event-show-as-command = Anzeigen als: { $current }
calendar-event-reminder-command = Erinnerung: { $current }
calendar-event-series = Serie
calendar-event-series-tooltip = Wiederholung des Termins festlegen
calendar-event-categories = Kategorien
calendar-event-time-zone = Zeitzone
calendar-event-time-zone-tooltip = Zeitzone des Termins anzeigen und ändern
calendar-reminder-none = Keine
calendar-reminder-at-start = Zum Beginn
calendar-reminder-minutes =
    { $count ->
        [one] { $count } Minute
       *[other] { $count } Minuten
    }
calendar-reminder-hours =
    { $count ->
        [one] { $count } Stunde
       *[other] { $count } Stunden
    }
calendar-reminder-days =
    { $count ->
        [one] { $count } Tag
       *[other] { $count } Tage
    }
calendar-category-important = Wichtig
calendar-category-private = Privat
calendar-category-planning = Planung
calendar-category-customer = Kunde
calendar-category-travel = Reise

## Terminfenster: Formular
calendar-field-title = Titel
calendar-field-location = Ort
calendar-field-required = Teilnehmer
calendar-field-optional = Optional
calendar-field-time-zone = Zeitzone
calendar-field-start = Beginn
calendar-field-end = Ende
calendar-field-all-day = Ganztägig
calendar-field-calendar = Kalender
calendar-field-repeat = Wiederholung
calendar-field-repeat-end = Serie endet
calendar-field-repeat-count = Anzahl Termine
calendar-field-description = Beschreibung
calendar-placeholder-title = Titel hinzufügen
calendar-placeholder-location = Ort oder Raum
calendar-placeholder-required = Namen oder Adressen der Teilnehmer
calendar-placeholder-optional = Wer dabei sein kann, aber nicht muss
calendar-placeholder-date = Datum
calendar-placeholder-time = Uhrzeit
calendar-recipient-remove = Entfernen
calendar-recipient-invalid = Ungültige Adresse
calendar-open-calendar = Kalender öffnen
calendar-open-times = Uhrzeiten anzeigen
calendar-previous-month = Vorheriger Monat
calendar-next-month = Nächster Monat
calendar-no-date = Kein Datum
calendar-invalid-date = Kein gültiges Datum
calendar-invalid-time = Keine gültige Uhrzeit
calendar-zone-label = { $city } ({ $zone })
calendar-repeat-none = Keine
calendar-repeat-daily = Täglich
calendar-repeat-weekly = Wöchentlich
calendar-repeat-monthly = Monatlich
calendar-repeat-yearly = Jährlich
calendar-repeat-end-never = Nie
calendar-repeat-end-count = Nach Anzahl
calendar-repeat-end-until = Am Datum
calendar-note-series = Serie: Änderungen gelten für alle Termine der Serie.
calendar-note-read-only = Dieser Kalender ist schreibgeschützt. Der Termin kann nicht geändert werden.
calendar-note-time-zone = Beginn und Ende gelten in der Zeitzone { $zone }.

## Verfügbarkeit und Vorschläge
calendar-availability = Verfügbarkeit
calendar-availability-previous-day = Vorheriger Tag
calendar-availability-next-day = Nächster Tag
calendar-availability-status-free = frei
calendar-availability-status-busy = belegt
calendar-availability-status-unknown = unbekannt
calendar-availability-no-information = Keine Informationen
calendar-availability-block-busy = Gebucht
calendar-availability-block-tentative = Vorbehalt
calendar-availability-block-away = Abwesend
calendar-availability-myself = { $name } (ich)
calendar-availability-optional = { $name } (optional)
calendar-availability-all-free =
    { $total ->
        [one] Der Zeitraum ist frei.
       *[other] Alle { $total } Teilnehmer haben Zeit.
    }
calendar-availability-some-free = { $free } von { $total } Teilnehmern haben Zeit.
calendar-availability-unknown =
    { $count ->
        [one] Zu { $count } Person gibt es keine Informationen.
       *[other] Zu { $count } Personen gibt es keine Informationen.
    }
calendar-availability-summary-with-unknown = { $summary } { $unknown }
calendar-suggestions = Nächste freie Zeiten
calendar-suggestions-hint = Alle Pflicht-Teilnehmer sind frei. Klicken übernimmt die Zeit.
calendar-suggestions-none = In den nächsten zwei Wochen gibt es keine gemeinsame freie Zeit in der Arbeitszeit.
calendar-suggestion-slot = { $day }, { $time }

## Rückfragen, Serienfrage, Kontextmenü und Antworten
calendar-unsaved-title = Änderungen speichern?
calendar-unsaved-text = Der Termin hat ungespeicherte Änderungen.
calendar-discard = Verwerfen
calendar-save = Speichern
calendar-cancel = Abbrechen
calendar-delete-title = Termin löschen?
calendar-delete-text = Der Termin wird gelöscht.
calendar-delete-series-text = Der Termin gehört zu einer Serie. Die ganze Serie wird gelöscht.
calendar-delete-occurrence-text = Nur dieser Termin der Serie wird gelöscht.
calendar-delete-following-text = Dieser und alle folgenden Termine der Serie werden gelöscht.
calendar-series-question-title = Serientermin
calendar-series-question-text = Dieser Termin gehört zu einer Serie. Was möchten Sie öffnen?
calendar-series-move-text = Dieser Termin gehört zu einer Serie. Was möchten Sie ändern?
calendar-series-delete-text = Dieser Termin gehört zu einer Serie. Was möchten Sie löschen?
calendar-menu-open = Öffnen
calendar-menu-show-as = Anzeigen als
calendar-menu-new-event = Neuer Termin
calendar-menu-new-meeting = Neue Besprechung
calendar-series-only-this = Nur dieser Termin
calendar-series-whole = Die ganze Serie
calendar-series-following = Diesen und alle folgenden
calendar-respond-accept = Zusagen
calendar-respond-accept-tooltip = Einladung annehmen und dem Organisator antworten
calendar-respond-tentative = Mit Vorbehalt
calendar-respond-tentative-tooltip = Unter Vorbehalt zusagen und dem Organisator antworten
calendar-respond-decline = Absagen
calendar-respond-decline-tooltip = Einladung ablehnen und dem Organisator antworten

## Einladungsleiste im Lesebereich
calendar-invitation-request = Besprechungsanfrage „{ $title }“, { $when }. Ihre Antwort: { $answer }
calendar-invitation-cancelled = Abgesagt: „{ $title }“, { $when }.
calendar-invitation-other = „{ $title }“, { $when }, steht in Ihrem Kalender.
calendar-invitation-answer-none = noch keine
calendar-invitation-answer-accepted = Zugesagt
calendar-invitation-answer-tentative = Mit Vorbehalt
calendar-invitation-answer-declined = Abgesagt
calendar-invitation-show = Im Kalender zeigen
calendar-invitation-sent = Ihre Antwort wurde gesendet.
calendar-invitation-not-organizer = Diese Nachricht von { $address } stammt nicht vom Organisator des Termins.
calendar-invitation-not-attendee = Diese Antwort von { $address } stammt nicht von einem Teilnehmer des Termins.
calendar-note-invitation = Einladung von { $organizer }. Zeit und Inhalt ändert der Organisator.

## Erinnerungen
calendar-reminders-title = Erinnerungen
calendar-reminder-dismiss = Schließen
calendar-reminder-open = Termin öffnen
calendar-reminder-snooze = Erneut erinnern
calendar-reminder-snooze-minutes =
    { $minutes ->
        [one] in { $minutes } Minute
       *[other] in { $minutes } Minuten
    }
calendar-reminder-in =
    { $minutes ->
        [one] in { $minutes } Minute
       *[other] in { $minutes } Minuten
    }
calendar-reminder-now = jetzt
calendar-reminder-ago =
    { $minutes ->
        [one] vor { $minutes } Minute
       *[other] vor { $minutes } Minuten
    }

## Fehler
calendar-error-title-missing = Bitte einen Titel eingeben.
calendar-error-end-before-start = Das Ende liegt vor dem Beginn.
calendar-error-recurrence-without-occurrence = Die Serie braucht mindestens einen Termin.
calendar-error-recurrence-ends-before-start = Die Serie endet vor ihrem ersten Termin.
calendar-error-time-zone-missing = Dem Termin fehlt die Zeitzone.
calendar-error-attendee-address-invalid = Ein Teilnehmer hat keine gültige Adresse.
calendar-error-repeat-count = Bitte eine Anzahl von 1 bis 999 eingeben.
calendar-error-date-missing = Bitte ein Datum wählen.
calendar-error-address = „{ $address }“ ist keine gültige Adresse.
calendar-error-unknown-event = Den Termin gibt es nicht mehr.
calendar-error-unknown-calendar = Den Kalender gibt es nicht mehr.
calendar-error-read-only-calendar = Der Kalender ist schreibgeschützt.
calendar-error-no-calendar = Auf dem Server gibt es keinen Kalender.
calendar-error-invalid-event = Der Termin ist unvollständig.
calendar-error-not-invited = Sie sind zu diesem Termin nicht eingeladen.
calendar-error-not-recurring = Der Termin ist keine Serie.
calendar-dropped-work = Ungesendete Kalenderänderungen von { $address } auf diesem Computer wurden beiseitegelegt und nicht gesendet ({ $changes } Änderungen, { $conflicts } Konflikte).

## Editorbefehle im Menüband und Überlauf, Griffe der Bereiche
calendar-editor-undo = Rückgängig
calendar-editor-undo-tip = Rückgängig (Strg+Z)
calendar-editor-redo = Wiederholen
calendar-editor-redo-tip = Wiederholen (Strg+Y)
calendar-editor-shrink = Schrift kleiner
calendar-editor-shrink-tip =
    { $size ->
        [0] Schrift kleiner (Strg+[) · jetzt Standard
       *[other] Schrift kleiner (Strg+[) · jetzt { $size } pt
    }
calendar-editor-grow = Schrift größer
calendar-editor-grow-tip =
    { $size ->
        [0] Schrift größer (Strg+]) · jetzt Standard
       *[other] Schrift größer (Strg+]) · jetzt { $size } pt
    }
calendar-editor-bold = Fett
calendar-editor-bold-tip = Fett (Strg+B)
calendar-editor-italic = Kursiv
calendar-editor-italic-tip = Kursiv (Strg+I)
calendar-editor-underline = Unterstrichen
calendar-editor-underline-tip = Unterstrichen (Strg+U)
calendar-editor-strike = Durchgestrichen
calendar-editor-strike-tip = Durchgestrichen (Strg+Umschalt+X)
calendar-ribbon-more-commands = Weitere Befehle
calendar-panes-resize-sidebar = Breite der Seitenleiste
calendar-panes-sidebar = Seitenleiste
calendar-panes-view = Kalenderansicht
calendar-panes-resize-availability = Breite der Verfügbarkeit

## Texte des Beschreibungseditors (Dialoge und Kontextmenü)
calendar-editor-text-link-address = Adresse
calendar-editor-text-link-text = Angezeigter Text
calendar-editor-text-link-invalid = Bitte eine Webadresse (https://…) oder eine Mailadresse angeben.
calendar-editor-text-link-remove = Link entfernen
calendar-editor-text-image-alt = Alternativtext
calendar-editor-text-apply = OK
calendar-editor-text-cancel = Abbrechen
calendar-editor-text-spell-ignore = Ignorieren
calendar-editor-text-spell-add = Zum Wörterbuch hinzufügen
calendar-editor-text-spell-none = Keine Vorschläge
calendar-editor-text-spell-loading = Vorschläge werden ermittelt …
calendar-editor-text-image-size = Größe
calendar-editor-text-name = Beschreibung
calendar-editor-text-findings = Hinweise zur Schreibweise
calendar-editor-text-image-placeholder = [Bild]
calendar-editor-text-cut = Ausschneiden
calendar-editor-text-copy = Kopieren
calendar-editor-text-paste = Einfügen
calendar-editor-text-paste-plain = Nur Text einfügen
calendar-editor-text-select-all = Alles markieren
calendar-editor-text-link-insert = Link …
calendar-editor-text-link-edit = Link bearbeiten …
calendar-editor-text-link-open = Link öffnen

## Online-Besprechung
# Das Präfix vor dem Besprechungslink in Ort und Beschreibung legt die Plattform fest;
# es bleibt in jeder Sprache deutsch.
calendar-meeting-prefix = velkMeet-Besprechung
calendar-meeting-heading = velkMeet-Besprechung
calendar-meeting-add = velkMeet-Besprechung hinzufügen
calendar-meeting-add-tooltip = Fügt dem Termin einen Link zur Teilnahme an einer Online-Besprechung hinzu.
calendar-meeting-remove = Besprechung entfernen
calendar-meeting-remove-tooltip = Entfernt die Online-Besprechung aus dem Termin; sie wird beim Speichern abgesagt.
calendar-meeting-join = Teilnehmen
calendar-meeting-busy = Die Besprechung wird angelegt …
calendar-meeting-guests = Gäste mit dem Link (warten im Wartebereich)
calendar-meeting-guests-off = Gäste ohne Konto sind für Ihre Organisation ausgeschaltet: Nur Kolleginnen und Kollegen können teilnehmen.
calendar-meeting-too-long = Online-Besprechungen gibt es nur für Termine mit Uhrzeit, die höchstens 24 Stunden dauern.
calendar-meeting-title-missing = Bitte geben Sie zuerst einen Betreff ein.
calendar-meeting-too-many = Eine Online-Besprechung hat höchstens 250 Teilnehmer.
calendar-meeting-failed = Die Online-Besprechung konnte nicht angelegt werden.
calendar-meeting-rate-limited = Der Besprechungsdienst ist gerade ausgelastet. Bitte versuchen Sie es später erneut.
calendar-meeting-conflict = Zu diesem Termin gibt es bereits eine Besprechung eines anderen Organisators.
calendar-meeting-sign-in = Bitte melden Sie sich erneut an.
calendar-meeting-unreachable = Der Besprechungsdienst ist nicht erreichbar.
calendar-meeting-sync-update-failed = Die velkMeet-Besprechung konnte nicht angepasst werden. Der Termin ist gespeichert.
calendar-meeting-sync-cancel-failed = Die velkMeet-Besprechung konnte nicht geschlossen werden. Der Termin ist gespeichert.
calendar-meeting-link-unchecked = Dieser Link gehört nicht zu Ihrer Plattform und wird nicht geöffnet.
