variant-expression = {-term[case]}
attribute-expression = {msg.attr}

## Invalid syntax
variant-expression = {msg[case]}
attribute-expression = {-term.attr}
