face-with-tears-of-joy = 😂
tetragram-for-centre = 𝌆

surrogates-in-text = \uD83D\uDE02
surrogates-in-string = {"\u{D83D}\u{DE02}"}
surrogates-in-adjacent-strings = {"\u{D83D}"}{"\u{DE02}"}

emoji-in-text = A face 😂 with tears of joy.
emoji-in-string = {"A face 😂 with tears of joy."}

# ERROR Invalid identifier
err-😂 = Value

# ERROR Invalid expression
err-invalid-expression = { 😂 }

# ERROR Invalid variant key
err-invalid-variant-key = { $sel ->
    *[😂] Value
}
