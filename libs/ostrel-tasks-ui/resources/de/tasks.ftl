# Texte des Aufgabenmoduls, Deutsch.
# Schlüssel: tasks-<bereich>-<name>. Daten und Zahlen stehen nie hier: Sie kommen fertig
# formatiert oder als Fluent-Zahl als Argument.

## Datum und Uhrzeit
tasks-date-today = Heute
tasks-date-tomorrow = Morgen
tasks-date-yesterday = Gestern
tasks-date-week-column = KW
tasks-date-placeholder = Kein Datum
tasks-date-open = Kalender öffnen
tasks-date-previous-month = Vorheriger Monat
tasks-date-next-month = Nächster Monat
tasks-date-clear = Kein Datum
tasks-date-invalid = Das ist kein Datum.
tasks-time-placeholder = Uhrzeit
tasks-time-open = Uhrzeiten anzeigen
tasks-time-invalid = Das ist keine Uhrzeit.

## Ansichten und Listen
tasks-nav-name = Aufgabenlisten
tasks-nav-my-lists = Meine Listen
tasks-nav-shared-lists = Freigegebene Listen
tasks-nav-new-list = Neue Liste
tasks-nav-new-list-placeholder = Name der neuen Liste
tasks-nav-view-my-day = Mein Tag
tasks-nav-view-important = Wichtig
tasks-nav-view-planned = Geplant
tasks-nav-view-all = Alle
tasks-nav-view-completed = Erledigt
tasks-nav-entry = { $name }, { $count ->
        [0] keine offenen Aufgaben
        [one] eine offene Aufgabe
       *[other] { $count } offene Aufgaben
    }
tasks-nav-entry-read-only = { $entry }, schreibgeschützt

## Aufgabenliste
tasks-list-name = Aufgaben
tasks-list-quick-add = Aufgabe hinzufügen
tasks-list-quick-add-read-only = Zu dieser Liste können Sie keine Aufgaben hinzufügen
tasks-list-search = Aufgaben durchsuchen
tasks-list-empty = Keine Aufgaben
tasks-list-no-match = Keine passenden Aufgaben
tasks-list-group-expand = Gruppe aufklappen
tasks-list-group-collapse = Gruppe zuklappen
tasks-list-group-all = Aufgaben
tasks-list-group-completed = Erledigt
tasks-list-meta-separator = ·
tasks-list-recurring = Wiederkehrend
tasks-list-important = Wichtig
tasks-list-completed = Erledigt
tasks-list-mark-completed = Als erledigt markieren
tasks-list-mark-open = Wieder öffnen
tasks-list-mark-important = Als wichtig markieren
tasks-list-unmark-important = Wichtig-Markierung entfernen
tasks-list-search-title = Suche nach „{ $text }“
tasks-list-bucket-overdue = Überfällig
tasks-list-bucket-today = Heute
tasks-list-bucket-tomorrow = Morgen
tasks-list-bucket-this-week = Diese Woche
tasks-list-bucket-next-week = Nächste Woche
tasks-list-bucket-later = Später
tasks-list-bucket-no-date = Ohne Datum
tasks-list-overdue = Überfällig: { $date }
tasks-list-due-on = Fällig: { $date }
tasks-list-steps = { $done } von { $total }
tasks-list-steps-spoken = { $done } von { $total } Teilschritten erledigt
tasks-list-separator = {", "}
tasks-list-priority-low = Niedrig
tasks-list-priority-normal = Normal
tasks-list-priority-high = Hoch
tasks-list-priority-hint = Priorität: { $priority }
tasks-list-status-open = { $count } offen
tasks-list-status = { $open } · { $completed } erledigt

## Sortierung und Ansicht
tasks-sort-button = Sortieren
tasks-sort-button-tip = Sortierung und Ansicht
tasks-sort-group-by-due = Nach Fälligkeit gruppieren
tasks-sort-show-completed = Erledigte anzeigen
tasks-sort-by-due = Nach Fälligkeit
tasks-sort-by-priority = Nach Priorität
tasks-sort-by-title = Nach Titel
tasks-sort-by-created = Nach Erstelldatum

## Details
tasks-details-name = Aufgabendetails
tasks-details-empty = Wählen Sie eine Aufgabe aus, um ihre Details zu sehen.
tasks-details-read-only = Diese Aufgabe liegt in einer freigegebenen Liste und kann nicht geändert werden.
tasks-details-title = Titel
tasks-details-title-required = Der Titel darf nicht leer sein.
tasks-details-steps = Teilschritte
tasks-details-step-add = Teilschritt hinzufügen
tasks-details-step-done = Teilschritt erledigt
tasks-details-step-open = Teilschritt offen
tasks-details-due = Fällig
tasks-details-due-today = Heute
tasks-details-due-tomorrow = Morgen
tasks-details-due-next-week = Nächste Woche
tasks-details-due-none = Kein Datum
tasks-details-reminder = Erinnerung
tasks-details-reminder-none = Keine Erinnerung
tasks-details-recurrence = Wiederholung
tasks-details-priority = Priorität
tasks-details-list = Liste
tasks-details-categories = Kategorien
tasks-details-categories-hint = Mit Komma getrennt
tasks-details-note = Notiz
tasks-details-note-add = Notiz hinzufügen
tasks-details-source = Quelle
tasks-details-source-mail = Aus einer nachverfolgten E-Mail
tasks-details-delete = Löschen
tasks-details-delete-tip = Aufgabe löschen (Entf)
tasks-details-delete-title = Aufgabe löschen?
tasks-details-cancel = Abbrechen
tasks-details-step-remove = Teilschritt „{ $title }“ entfernen
tasks-details-recurrence-none = Keine
tasks-details-recurrence-daily = Täglich
tasks-details-recurrence-weekdays = An Werktagen
tasks-details-recurrence-weekly = Wöchentlich
tasks-details-recurrence-monthly = Monatlich
tasks-details-created-on = Erstellt am { $date }
tasks-details-completed-on = Erledigt am { $date }
tasks-details-delete-text = „{ $title }“ wird endgültig gelöscht.

## Menüband
tasks-ribbon-new-task = Neue Aufgabe
tasks-ribbon-new-task-tip = Neue Aufgabe (Strg+N)
tasks-ribbon-complete = Erledigen
tasks-ribbon-complete-tip = Als erledigt markieren (Strg+D)
tasks-ribbon-reopen = Wieder öffnen
tasks-ribbon-reopen-tip = Wieder öffnen (Strg+D)
tasks-ribbon-important = Wichtig
tasks-ribbon-important-tip = Als wichtig markieren oder die Markierung entfernen
tasks-ribbon-due = Fällig
tasks-ribbon-priority = Priorität
tasks-ribbon-move = Verschieben
tasks-ribbon-sort = Sortieren
tasks-ribbon-show-completed = Erledigte
tasks-ribbon-show-completed-tip = Erledigte Aufgaben anzeigen oder ausblenden

## Fehler und Bereichsgriffe
tasks-error-start-after-due = Der Beginn darf nicht nach der Fälligkeit liegen.
tasks-error-progress-range = Der Fortschritt muss zwischen 0 und 100 % liegen.
tasks-error-step-title-missing = Ein Teilschritt braucht einen Titel.
tasks-error-unknown-task = Die Aufgabe gibt es nicht mehr.
tasks-error-unknown-list = Die Liste gibt es nicht mehr.
tasks-error-read-only-list = Die Liste ist schreibgeschützt und kann nicht geändert werden.
tasks-error-default-list-required = Die Standardliste kann nicht gelöscht werden.
tasks-error-list-name-missing = Die Liste braucht einen Namen.
tasks-error-unreadable-on-server = Die Fassung dieser Aufgabe auf dem Server lässt sich nicht lesen.
tasks-panes-resize-nav = Breite der Listen ändern
tasks-panes-resize-details = Breite der Details ändern

## Menüs der Listenspalte
tasks-list-commands = Listenbefehle
tasks-list-rename = Liste umbenennen
tasks-list-delete = Liste löschen
tasks-list-delete-title = Liste löschen?
tasks-list-delete-text = Die Liste „{ $name }“ wird mit allen ihren Aufgaben endgültig gelöscht.
tasks-list-menu-nothing-selected = Keine Aufgabe ausgewählt
