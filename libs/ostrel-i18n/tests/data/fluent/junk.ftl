valid-before = Before junk
junk-no-equals value
= starts with equals
-term-no-value =
message-no-value =
bad-id! = x
    .attr-without-value =
unclosed-placeable = { $name
closing-brace = text } more
bad-escape = { "\q" }
bad-unicode = { "\u12" }
unterminated = { "open
message-selector = { hello ->
   *[x] y
}
term-selector = { -term ->
   *[x] y
}
message-attr-selector = { hello.attr ->
   *[x] y
}
term-attr-placeable = { -term.attr }
no-default = { $x ->
    [a] A
}
two-defaults = { $x ->
   *[a] A
   *[b] B
}
no-variants = { $x ->
}
lower-call = { number($x) }
named-then-positional = { FUNC(a: 1, $x) }
duplicate-named = { FUNC(a: 1, a: 2) }
named-not-literal = { FUNC(a: $x) }
bad-arg-name = { FUNC(a.b: 1) }
placeable-selector = { { $x } ->
   *[x] y
}
empty-placeable = { }
bad-variant-key = { $x ->
   *[] y
}
#no-space comment
    indented = junk
valid-between = Between
  .attr = value
    continued
missing-key-close = { $x ->
   *[x y
}
valid-after = After junk
