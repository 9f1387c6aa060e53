# Caution, lines 4 and 6 contain white-space-only lines
key =
  first line

  

  last line
