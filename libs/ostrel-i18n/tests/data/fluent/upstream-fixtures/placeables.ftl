nested-placeable = {{{1}}}
padded-placeable = {  1  }
sparse-placeable = { { 1 } }
