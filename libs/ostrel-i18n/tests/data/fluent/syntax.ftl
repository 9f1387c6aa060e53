### Resource comment
### spanning two lines

## Group comment

# A comment that belongs to the next message
hello = Hello, world!
hello-name = Hello, { $name }!
# Standalone comment

empty-comment-lines = Value
#
#
#

multi-inline = First line
    second line
      indented more
    third line
multi-block =
    Block first line

    after a blank line
        deeper
trailing-spaces = text with trailing spaces    
special-starts =
    Lines may hold braces only inside placeables: {"}"} and {"["} and {"*"} and {"."}
    a line may start with { "[" }brackets
attributes-only =
    .title = Only a title
    .tip = And a tip with { $name }
value-and-attrs = Save
    .accesskey = S
    .tip = Saves { hello }
string-escapes = { "quote \" backslash \\ bmp \u00E4 astral \U01F600" } and { "\u0041" }
numbers = { 0 } { 1 } { -1 } { 3.14 } { 1.50 } { 0.001 } { 1234567 } { -0.5 } { 007 }
nested = { { { $name } } }
refs = { hello } / { value-and-attrs.tip } / { attributes-only.title }
unicode = Größe: 日本語 { $name } ünd ß
calls = { NUMBER($count) } and { DATETIME($date, month: "long") } and { OTHER() }
term-call = { -brand(case: "genitive") } and { -brand }
-brand = { $case ->
    [genitive] Brandes
   *[nominative] Brand
}
    .gender = masculine
brace-text = Open {"{"} close {"}"}
select-string = { "b" ->
    [a] A
    [b] B
   *[c] C
}
select-number-keys = { $count ->
    [0] none
    [1] exactly one
    [-1] minus one
    [1.5] one and a half
   *[other] { $count } items
}
select-multiline =
    { $count ->
        [one]
            one line
            and another
       *[other] many
    } after
whitespace-in-placeables = {   $name   } {
  $name
}
inline-select = { $name -> *[x] X }
tabs = a	tab	inside
