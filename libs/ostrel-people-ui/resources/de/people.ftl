# Texte des Personenmoduls, Deutsch.
# Schlüssel: people-<Bereich>-<Name>. Zahlen kommen als Fluent-Zahlen in Argumenten.

## Errors
people-error-unknown-contact = Den Kontakt gibt es nicht mehr.
people-error-unknown-address-book = Das Adressbuch gibt es nicht mehr.
people-error-read-only = Dieses Adressbuch ist schreibgeschützt.
people-error-invalid = Die Angaben zum Kontakt sind unvollständig.
people-group-name-missing = Bitte einen Namen für die Liste angeben.
people-error-unknown-group = Die Verteilerliste gibt es nicht mehr.
people-error-address-book-name = Bitte einen Namen für das Adressbuch angeben.
people-error-not-owner = Dieses Adressbuch gehört jemand anderem. Umbenennen, löschen und freigeben kann es nur der Besitzer.
people-error-last-address-book = Dieses Adressbuch lässt sich nicht löschen: Es ist Ihr Standard-Adressbuch.
people-error-unknown-share-target = Diesem Empfänger kann das Adressbuch nicht freigegeben werden.
people-error-no-address-book = Es gibt kein Adressbuch, in dem Sie Kontakte anlegen dürfen.

## Messages
people-message-contact-deleted = „{ $name }“ wurde gelöscht.
people-message-contact-saved = „{ $name }“ wurde gespeichert.
people-message-group-created = Die Liste „{ $name }“ wurde angelegt.
people-message-group-deleted = Die Liste „{ $name }“ wurde gelöscht.
people-message-group-saved = Die Liste „{ $name }“ wurde gespeichert.

## List
people-list-name = Kontakte
people-card-name = Kontaktkarte
people-list-empty = Keine Kontakte
people-list-no-match = Keine Treffer
people-list-search = Kontakte suchen
people-list-group-other = #
people-list-status = { $count ->
        [0] Keine Kontakte
        [one] { $count } Kontakt
       *[other] { $count } Kontakte
    }
people-list-search-status = { $count ->
        [0] Keine Treffer
        [one] { $count } Treffer
       *[other] { $count } Treffer
    }
people-list-favorite = Favorit
people-list-separator = {", "}

## Navigation
people-nav-name = Adressbücher und Listen
people-nav-own-books = Meine Kontakte
people-nav-shared-books = Freigegebene
people-nav-groups = Verteilerlisten
people-nav-no-groups = Noch keine Verteilerliste
people-nav-default-book = Kontakte
people-nav-central-book = Zentrale Kontakte
people-nav-favorites = Favoriten
people-nav-item-name = { $count ->
        [one] { $label }, { $count } Eintrag
       *[other] { $label }, { $count } Einträge
    }

## Card
people-card-email = E-Mail
people-card-phone = Telefon
people-card-address = Anschrift
people-card-birthday = Geburtstag
people-card-note = Notiz
people-card-categories = Kategorien
people-card-kind-work = Geschäftlich
people-card-kind-private = Privat
people-card-kind-other = Weitere
people-card-kind-mobile = Mobil
people-card-kind-fax = Fax
people-card-company-department = { $company } · { $department }
people-card-title-at-company = { $title }, { $company }
people-card-read-only = Schreibgeschützt
people-card-members = Mitglieder
people-card-empty-title = Kein Kontakt ausgewählt
people-card-empty-text = Wählen Sie links einen Kontakt, um seine Angaben zu sehen.

## Panes
people-panes-resize-nav = Breite der Navigation
people-panes-resize-list = Breite der Kontaktliste

## Ribbon and menus
people-ribbon-new-contact = Neuer Kontakt
people-ribbon-new-contact-tip = Neuer Kontakt (Strg+N)
people-ribbon-new-group = Neue Kontaktgruppe
people-ribbon-new-group-tip = Neue Verteilerliste aus vorhandenen Kontakten
people-ribbon-edit = Bearbeiten
people-ribbon-edit-tip = Kontakt bearbeiten (Eingabe)
people-ribbon-edit-group-tip = Namen und Mitglieder der Verteilerliste ändern
people-ribbon-read-only-tip = Dieses Adressbuch ist schreibgeschützt
people-ribbon-delete = Löschen
people-ribbon-delete-tip = Kontakt löschen (Entf)
people-ribbon-delete-group-tip = Verteilerliste löschen; die Kontakte bleiben
people-ribbon-send-mail = E-Mail senden
people-ribbon-send-mail-tip = Neue E-Mail an den Kontakt oder die Liste
people-ribbon-no-email-tip = Keine E-Mail-Adresse hinterlegt
people-ribbon-favorite = Favorit
people-ribbon-favorite-add-tip = Zu den Favoriten hinzufügen
people-ribbon-favorite-remove-tip = Aus den Favoriten entfernen
people-ribbon-sort-given = Nach Vorname
people-ribbon-sort-given-tip = Liste nach Vornamen sortieren
people-ribbon-sort-family = Nach Nachname
people-ribbon-sort-family-tip = Liste nach Nachnamen sortieren
people-menu-nothing-selected = Kein Kontakt ausgewählt

## Dialogs
people-delete-title = Kontakt löschen?
people-delete-question = „{ $name }“ wird endgültig gelöscht und aus allen Verteilerlisten entfernt.
people-delete-confirm = Löschen
people-editor-cancel = Abbrechen
people-group-delete-title = Verteilerliste löschen?
people-group-delete-question = Die Liste „{ $name }“ wird gelöscht. Die Kontakte selbst bleiben erhalten.

## Countries
people-country-at = Österreich
people-country-au = Australien
people-country-be = Belgien
people-country-ca = Kanada
people-country-ch = Schweiz
people-country-cz = Tschechien
people-country-de = Deutschland
people-country-dk = Dänemark
people-country-es = Spanien
people-country-fi = Finnland
people-country-fr = Frankreich
people-country-gb = Vereinigtes Königreich
people-country-ie = Irland
people-country-it = Italien
people-country-jp = Japan
people-country-lu = Luxemburg
people-country-nl = Niederlande
people-country-no = Norwegen
people-country-pl = Polen
people-country-pt = Portugal
people-country-se = Schweden
people-country-tr = Türkei
people-country-ua = Ukraine
people-country-us = USA

## Contact editor
people-editor-new-title = Neuer Kontakt
people-editor-edit-title = Kontakt bearbeiten
people-editor-prefix = Anrede
people-editor-given = Vorname
people-editor-family = Nachname
people-editor-suffix = Namenszusatz
people-editor-company = Firma
people-editor-job-title = Position
people-editor-department = Abteilung
people-editor-birthday = Geburtstag
people-editor-categories = Kategorien
people-editor-categories-hint = Mehrere Kategorien durch Kommas trennen.
people-editor-note = Notiz
people-editor-name-order = Namensreihenfolge
people-editor-name-order-default = Wie in den Einstellungen
people-editor-name-order-given-family = Vorname zuerst
people-editor-name-order-family-given = Nachname zuerst
people-editor-email-work = E-Mail geschäftlich
people-editor-email-private = E-Mail privat
people-editor-email-other = Weitere E-Mail
people-editor-phone-mobile = Mobiltelefon
people-editor-phone-work = Telefon geschäftlich
people-editor-phone-home = Telefon privat
people-editor-phone-fax = Fax
people-editor-phone-other = Weiteres Telefon
people-editor-address-work = Adresse geschäftlich
people-editor-address-home = Adresse privat
people-editor-address-other = Weitere Adresse
people-editor-street = Straße
people-editor-postal-code = Postleitzahl
people-editor-city = Ort
people-editor-region = Bundesland oder Region
people-editor-country = Land
people-editor-kind = Art
people-editor-remove-row = { $what } entfernen
people-editor-add-email = E-Mail-Adresse hinzufügen
people-editor-add-phone = Telefonnummer hinzufügen
people-editor-add-address = Adresse hinzufügen
people-editor-save = Speichern
people-editor-save-anyway = Trotzdem speichern
people-editor-problem-identity = Bitte einen Namen, eine Firma oder eine E-Mail-Adresse angeben.
people-editor-problem-email = Das ist keine gültige E-Mail-Adresse, zum Beispiel name@example.com.
people-editor-problem-date = Bitte das Datum in der Form { $example } angeben.
people-editor-duplicate-unnamed = Es gibt schon einen Kontakt mit dieser E-Mail-Adresse.
people-editor-duplicate = { $others ->
        [0] „{ $name }“ hat diese E-Mail-Adresse schon. „Trotzdem speichern“ legt den Kontakt dennoch an.
        [one] „{ $name }“ und ein weiterer Kontakt haben diese E-Mail-Adresse schon. „Trotzdem speichern“ legt den Kontakt dennoch an.
       *[other] „{ $name }“ und { $others } weitere Kontakte haben diese E-Mail-Adresse schon. „Trotzdem speichern“ legt den Kontakt dennoch an.
    }

## Group editor
people-group-title = Neue Verteilerliste
people-group-edit-title = Verteilerliste bearbeiten
people-group-name = Name der Liste
people-group-members = Mitglieder auswählen
people-group-selected = { $count ->
        [0] Niemand ausgewählt
        [one] { $count } Mitglied ausgewählt
       *[other] { $count } Mitglieder ausgewählt
    }
people-group-create = Anlegen
