# Texte des Aufgabenmoduls, Deutsch.
# Schlüssel: tasks-<bereich>-<name>. Daten und Zahlen stehen nie hier: Sie kommen fertig
# formatiert oder als Fluent-Zahl als Argument.

## Datum und Uhrzeit
tasks-date-today = Heute
tasks-date-tomorrow = Morgen
tasks-date-yesterday = Gestern

## Ansichten und Listen
tasks-nav-view-my-day = Mein Tag
tasks-nav-view-important = Wichtig
tasks-nav-view-planned = Geplant
tasks-nav-view-all = Alle
tasks-nav-view-completed = Erledigt

## Aufgabenliste
tasks-list-group-all = Aufgaben
tasks-list-group-completed = Erledigt
tasks-list-meta-separator = ·
tasks-list-recurring = Wiederkehrend
tasks-list-important = Wichtig
tasks-list-completed = Erledigt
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

## Details
tasks-details-created-on = Erstellt am { $date }
tasks-details-completed-on = Erledigt am { $date }
