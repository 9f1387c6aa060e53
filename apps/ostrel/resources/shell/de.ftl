## Verbindungsanzeige und Fenstertitel
shell-link-state-connected = Verbunden
shell-link-state-syncing = Wird abgeglichen …
shell-link-state-disconnected = Getrennt
shell-link-state-failed = Fehler beim Abgleich
shell-link-state-sign-in = Anmeldung nötig
shell-link-detail-connected = Alle Ordner sind aktuell
shell-link-detail-connecting = Verbindung zum Server wird aufgebaut
shell-link-detail-outbox = { $count ->
        [one] Postausgang: 1 Nachricht
       *[other] Postausgang: { $count } Nachrichten
    }
shell-link-detail-outbox-unknown = Nachrichten werden gesendet
shell-link-detail-disconnected = Es gilt der gespeicherte Stand
shell-link-detail-sign-in = Zum Anmelden anklicken
shell-link-failure-other = Der Abgleich ist nicht gelungen. Es wird automatisch erneut versucht.
shell-link-failure-not-configured = Die Verbindung zum Server ist nicht eingerichtet.
shell-link-tip-affected = Betroffen: { $parts }
shell-link-tip-last-sync = Letzter Abgleich: { $time }
shell-link-tip-sync = Anklicken, um jetzt zu senden und zu empfangen.
shell-link-tip-sign-in = Anklicken, um sich erneut anzumelden.
shell-link-tip-disconnected = Das Programm arbeitet mit den gespeicherten Daten und verbindet sich von selbst wieder.
shell-window-title = { -product-name } – { $place }
shell-module-mail = E-Mail
shell-module-calendar = Kalender
shell-module-people = Personen
shell-module-tasks = Aufgaben
## Datenquellen der Module: Zustand, Schreibfehler, Konflikte
shell-source-connecting = Verbinden …
shell-source-sign-in = Nicht angemeldet. Melden Sie sich unter „E-Mail“ an.
shell-source-not-configured = Die Verbindung zum Server ist nicht eingerichtet.
shell-source-unreachable = Der Server ist nicht erreichbar.
shell-source-failed = Die Verbindung zum Server ist fehlgeschlagen.
shell-source-retry = Erneut versuchen
shell-source-write-failed = Der Server hat die Änderung abgelehnt; sie wurde zurückgenommen.
shell-source-write-conflict = Die Aufgabe wurde inzwischen an anderer Stelle geändert. Ihre Änderung wurde nicht gespeichert; angezeigt wird jetzt der neue Stand.
shell-conflict-title = Inzwischen anders geändert
shell-conflict-changed = „{ $title }“ wurde inzwischen an anderer Stelle geändert. Welche Fassung soll gelten?
shell-conflict-deleted = „{ $title }“ wurde inzwischen an anderer Stelle gelöscht. Welche Fassung soll gelten?
shell-conflict-keep-mine = Meine Fassung behalten
shell-conflict-take-server = Serverfassung übernehmen
## Options: working time and program access
options-work-days = Arbeitstage
options-work-start = Beginn der Arbeitszeit
options-work-end = Ende der Arbeitszeit
options-work-note = Gilt für Kalender und Aufgaben; wirkt nach dem Neustart.
options-work-order = Das Ende muss nach dem Beginn liegen.
options-mapi-publisher = Herausgeber: { $name }
options-mapi-unsigned = Nicht signiert
options-mapi-hash = SHA-256: { $name }
options-mapi-account-detail = Konto: { $name }

shell-launcher-label = Anwendungen
shell-launcher-empty = Die Liste der Anwendungen ist gerade nicht verfügbar.
signin-confirm = Anmelden als { $address } bei { $issuer }
