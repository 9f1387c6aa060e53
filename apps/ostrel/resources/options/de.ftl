## Options: general
shell-options-language = Sprache
shell-options-restart-note = Wirkt nach dem nächsten Start.
shell-options-language-system = Wie das System
shell-options-language-german = Deutsch
shell-options-language-english = English
## Options: mail
shell-options-mark-read = Beim Öffnen als gelesen markieren
shell-options-mark-external = Externe Absender kennzeichnen
shell-options-mark-external-note = Absender außerhalb Ihrer Organisation werden in der Nachricht hervorgehoben. Die internen Domains stehen in „settings.json“.
shell-options-receipts = Lesebestätigungen
options-receipts-note = Was geschieht, wenn ein Absender eine Lesebestätigung anfordert.
shell-options-receipts-ask = Immer fragen
shell-options-receipts-never = Nie
shell-options-receipts-always = Immer
shell-options-send-later = Späteres Senden außerhalb der Arbeitszeit vorschlagen
## Options: offline storage
options-offline = Offline verfügbar
options-offline-note = Wie weit zurück E-Mails und Termine auf diesem Gerät gespeichert werden.
options-offline-locked = Von Ihrer Organisation festgelegt
options-offline-months = { $count ->
    [one] Letzter Monat
   *[other] Letzte { $count } Monate
}
options-offline-all = Alle
options-offline-storage = Offline-Speicher: { $size }
options-offline-storage-note = Leeren entfernt die gespeicherten Kalender, Kontakte und Aufgaben von diesem Gerät; E-Mails und der Postausgang bleiben. Danach lädt { -product-name } sie neu.
options-offline-clear = Offline-Speicher leeren
options-offline-unsent-title = Offline-Speicher leeren?
options-offline-unsent-question = Es gibt Änderungen an Terminen, Kontakten oder Aufgaben, die der Server noch nicht hat. Beim Leeren gehen sie verloren.
options-offline-clear-anyway = Trotzdem leeren
## Options: calendar
shell-options-week-start = Erster Tag der Woche
shell-options-week-start-monday = Montag
shell-options-week-start-saturday = Samstag
shell-options-week-start-sunday = Sonntag
options-week-numbering = Zählung der Kalenderwochen
options-week-iso = ISO 8601: Woche 1 enthält den ersten Donnerstag
options-week-first-day = Woche 1 enthält den 1. Januar
