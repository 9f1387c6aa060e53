# Plural categories: German and English know one and other; 0 is other in both.
emails = { $count ->
    [one] One email
   *[other] { $count } emails
}
emails-de = { $count ->
    [one] Eine E-Mail
   *[other] { $count } E-Mails
}
with-zero = { $count ->
    [0] No messages
    [one] One message
   *[other] { $count } messages
}
category-first = { $count ->
    [one] category one
    [1] number one
   *[other] other
}
number-first = { $count ->
    [1] number one
    [one] category one
   *[other] other
}
all-categories = { $count ->
    [zero] zero
    [one] one
    [two] two
    [few] few
    [many] many
   *[other] other
}
literal-selector = { 1 ->
    [one] literal one
   *[other] literal other
}
fraction-selector = { 1.0 ->
    [one] literal one point zero
   *[other] literal one point zero is other
}
nested-plurals = { $count ->
    [one] { $n ->
        [one] one and one
       *[other] one and { $n }
    }
   *[other] { $count } and { $n ->
        [one] one
       *[other] { $n }
    }
}
missing-selector = { $absent ->
    [one] one
   *[other] fallback to default
}
string-vs-number = { $name ->
    [Anna] Hello Anna
   *[other] Hello someone
}
