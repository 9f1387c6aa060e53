-product-name-like = velkMail
-app = { -product-name-like }
    .gender = neuter
-day = { $case ->
    [dative] Tag
   *[nominative] Tag
}
    .plural = { $count ->
        [one] Tag
       *[other] Tage
    }
uses-term = Welcome to { -app }
term-attr-selector = { -app.gender ->
    [neuter] it
   *[other] they
}
term-with-args = { -day(case: "dative") } and { -day }
term-sees-no-message-args = { -needs-var } / { -needs-var(name: "given") }
-needs-var = [{ $name }]
term-args-numbers = { -counted(count: 1) } / { -counted(count: 2) } / { -counted }
-counted = { $count ->
    [one] one thing
   *[other] things
}
term-positional = { -app(1, "x") }
nested-term-params = { -outer(name: "o") }
-outer = { -inner(name: "i") } then { $name }
-inner = inner { $name }
missing-term = { -nothing } and { -app.missing }
missing-message = { nothing } and { uses-term.missing } and { attr-holder }
attr-holder =
    .only = attribute
