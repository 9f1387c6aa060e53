## Editor-Befehle im Ribbon und Überlauf
mail-editor-undo = Rückgängig
mail-editor-undo-tip = Rückgängig (Strg+Z)
mail-editor-redo = Wiederholen
mail-editor-redo-tip = Wiederholen (Strg+Y)
mail-editor-shrink = Schrift kleiner
mail-editor-shrink-tip = { $size ->
        [0] Schrift kleiner (Strg+[) · jetzt Standard
       *[other] Schrift kleiner (Strg+[) · jetzt { $size } pt
    }
mail-editor-grow = Schrift größer
mail-editor-grow-tip = { $size ->
        [0] Schrift größer (Strg+]) · jetzt Standard
       *[other] Schrift größer (Strg+]) · jetzt { $size } pt
    }
mail-editor-bold = Fett
mail-editor-bold-tip = Fett (Strg+B)
mail-editor-italic = Kursiv
mail-editor-italic-tip = Kursiv (Strg+I)
mail-editor-underline = Unterstrichen
mail-editor-underline-tip = Unterstrichen (Strg+U)
mail-editor-strike = Durchgestrichen
mail-editor-strike-tip = Durchgestrichen (Strg+Umschalt+X)
