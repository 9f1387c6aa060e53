## Editor-Befehle im Ribbon und Überlauf
calendar-editor-undo = Rückgängig
calendar-editor-undo-tip = Rückgängig (Strg+Z)
calendar-editor-redo = Wiederholen
calendar-editor-redo-tip = Wiederholen (Strg+Y)
calendar-editor-shrink = Schrift kleiner
calendar-editor-shrink-tip = { $size ->
        [0] Schrift kleiner (Strg+[) · jetzt Standard
       *[other] Schrift kleiner (Strg+[) · jetzt { $size } pt
    }
calendar-editor-grow = Schrift größer
calendar-editor-grow-tip = { $size ->
        [0] Schrift größer (Strg+]) · jetzt Standard
       *[other] Schrift größer (Strg+]) · jetzt { $size } pt
    }
calendar-editor-bold = Fett
calendar-editor-bold-tip = Fett (Strg+B)
calendar-editor-italic = Kursiv
calendar-editor-italic-tip = Kursiv (Strg+I)
calendar-editor-underline = Unterstrichen
calendar-editor-underline-tip = Unterstrichen (Strg+U)
calendar-editor-strike = Durchgestrichen
calendar-editor-strike-tip = Durchgestrichen (Strg+Umschalt+X)
