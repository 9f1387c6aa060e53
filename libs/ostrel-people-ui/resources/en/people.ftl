# Texts of the people module, English.
# Keys: people-<area>-<name>. Numbers arrive as Fluent numbers in arguments.

## Errors
people-error-unknown-contact = This contact no longer exists.
people-error-unknown-address-book = This address book no longer exists.
people-error-read-only = This address book is read-only.
people-error-invalid = The contact's details are incomplete.
people-group-name-missing = Please enter a name for the list.
people-error-unknown-group = This contact list no longer exists.
people-error-address-book-name = Please enter a name for the address book.
people-error-not-owner = This address book belongs to someone else. Only its owner can rename, delete or share it.
people-error-last-address-book = This address book cannot be deleted: it is your default address book.
people-error-unknown-share-target = The address book cannot be shared with this recipient.
people-error-no-address-book = There is no address book in which you may create contacts.

## Messages
people-message-contact-deleted = “{ $name }” was deleted.
people-message-contact-saved = “{ $name }” was saved.
people-message-group-created = The list “{ $name }” was created.
people-message-group-deleted = The list “{ $name }” was deleted.
people-message-group-saved = The list “{ $name }” was saved.

## List
people-list-name = Contacts
people-card-name = Contact card
people-list-empty = No contacts
people-list-no-match = No results
people-list-search = Search contacts
people-list-group-other = #
people-list-status = { $count ->
        [0] No contacts
        [one] { $count } contact
       *[other] { $count } contacts
    }
people-list-search-status = { $count ->
        [0] No results
        [one] { $count } result
       *[other] { $count } results
    }
people-list-favorite = Favorite
people-list-separator = {", "}

## Navigation
people-nav-name = Address books and lists
people-nav-own-books = My Contacts
people-nav-shared-books = Shared
people-nav-groups = Contact Lists
people-nav-no-groups = No contact lists yet
people-nav-default-book = Contacts
people-nav-central-book = Central contacts
people-nav-favorites = Favorites
people-nav-item-name = { $count ->
        [one] { $label }, { $count } item
       *[other] { $label }, { $count } items
    }

## Card
people-card-email = Email
people-card-phone = Phone
people-card-address = Address
people-card-birthday = Birthday
people-card-note = Notes
people-card-categories = Categories
people-card-kind-work = Work
people-card-kind-private = Home
people-card-kind-other = Other
people-card-kind-mobile = Mobile
people-card-kind-fax = Fax
people-card-company-department = { $company } · { $department }
people-card-title-at-company = { $title }, { $company }
people-card-read-only = Read-only
people-card-members = Members
people-card-empty-title = No contact selected
people-card-empty-text = Select a contact in the list to see its details.

## Panes
people-panes-resize-nav = Navigation width
people-panes-resize-list = Contact list width

## Ribbon and menus
people-ribbon-new-contact = New contact
people-ribbon-new-contact-tip = New contact (Ctrl+N)
people-ribbon-new-group = New contact list
people-ribbon-new-group-tip = New contact list from existing contacts
people-ribbon-edit = Edit
people-ribbon-edit-tip = Edit contact (Enter)
people-ribbon-edit-group-tip = Change the name and members of the contact list
people-ribbon-read-only-tip = This address book is read-only
people-ribbon-delete = Delete
people-ribbon-delete-tip = Delete contact (Del)
people-ribbon-delete-group-tip = Delete the contact list; the contacts stay
people-ribbon-send-mail = Send email
people-ribbon-send-mail-tip = New email to the contact or the list
people-ribbon-no-email-tip = No email address on file
people-ribbon-favorite = Favorite
people-ribbon-favorite-add-tip = Add to favorites
people-ribbon-favorite-remove-tip = Remove from favorites
people-ribbon-sort-given = By first name
people-ribbon-sort-given-tip = Sort the list by first name
people-ribbon-sort-family = By last name
people-ribbon-sort-family-tip = Sort the list by last name
people-menu-nothing-selected = No contact selected

## Dialogs
people-delete-title = Delete contact?
people-delete-question = “{ $name }” will be deleted for good and removed from all contact lists.
people-delete-confirm = Delete
people-editor-cancel = Cancel
people-group-delete-title = Delete contact list?
people-group-delete-question = The list “{ $name }” will be deleted. The contacts themselves stay.

## Countries
people-country-at = Austria
people-country-au = Australia
people-country-be = Belgium
people-country-ca = Canada
people-country-ch = Switzerland
people-country-cz = Czechia
people-country-de = Germany
people-country-dk = Denmark
people-country-es = Spain
people-country-fi = Finland
people-country-fr = France
people-country-gb = United Kingdom
people-country-ie = Ireland
people-country-it = Italy
people-country-jp = Japan
people-country-lu = Luxembourg
people-country-nl = Netherlands
people-country-no = Norway
people-country-pl = Poland
people-country-pt = Portugal
people-country-se = Sweden
people-country-tr = Türkiye
people-country-ua = Ukraine
people-country-us = United States

## Contact editor
people-editor-new-title = New contact
people-editor-edit-title = Edit contact
people-editor-prefix = Title
people-editor-given = First name
people-editor-family = Last name
people-editor-suffix = Suffix
people-editor-company = Company
people-editor-job-title = Job title
people-editor-department = Department
people-editor-birthday = Birthday
people-editor-categories = Categories
people-editor-categories-hint = Separate categories with commas.
people-editor-note = Note
people-editor-name-order = Name order
people-editor-name-order-default = As in settings
people-editor-name-order-given-family = Given name first
people-editor-name-order-family-given = Family name first
people-editor-email-work = Work email
people-editor-email-private = Personal email
people-editor-email-other = Other email
people-editor-phone-mobile = Mobile phone
people-editor-phone-work = Work phone
people-editor-phone-home = Home phone
people-editor-phone-fax = Fax
people-editor-phone-other = Other phone
people-editor-address-work = Work address
people-editor-address-home = Home address
people-editor-address-other = Other address
people-editor-street = Street
people-editor-postal-code = Postal code
people-editor-city = City
people-editor-region = State or region
people-editor-country = Country
people-editor-kind = Type
people-editor-remove-row = Remove { $what }
people-editor-add-email = Add email address
people-editor-add-phone = Add phone number
people-editor-add-address = Add address
people-editor-save = Save
people-editor-save-anyway = Save anyway
people-editor-problem-identity = Please enter a name, a company or an email address.
people-editor-problem-email = This is not a valid email address, for example name@example.com.
people-editor-problem-date = Please enter the date like { $example }.
people-editor-duplicate-unnamed = A contact with this email address already exists.
people-editor-duplicate = { $others ->
        [0] “{ $name }” already has this email address. “Save anyway” creates the contact regardless.
        [one] “{ $name }” and one other contact already have this email address. “Save anyway” creates the contact regardless.
       *[other] “{ $name }” and { $others } other contacts already have this email address. “Save anyway” creates the contact regardless.
    }

## Group editor
people-group-title = New Contact List
people-group-edit-title = Edit Contact List
people-group-name = List name
people-group-members = Select members
people-group-selected = { $count ->
        [0] No one selected
        [one] { $count } member selected
       *[other] { $count } members selected
    }
people-group-create = Create
