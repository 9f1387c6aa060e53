ą=Invalid identifier
ć=Another one

key01 = {
