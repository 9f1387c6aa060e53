## Editor commands in the ribbon and overflow
mail-editor-undo = Undo
mail-editor-undo-tip = Undo (Ctrl+Z)
mail-editor-redo = Redo
mail-editor-redo-tip = Redo (Ctrl+Y)
mail-editor-shrink = Decrease Font Size
mail-editor-shrink-tip = { $size ->
        [0] Decrease font size (Ctrl+[) · now default
       *[other] Decrease font size (Ctrl+[) · now { $size } pt
    }
mail-editor-grow = Increase Font Size
mail-editor-grow-tip = { $size ->
        [0] Increase font size (Ctrl+]) · now default
       *[other] Increase font size (Ctrl+]) · now { $size } pt
    }
mail-editor-bold = Bold
mail-editor-bold-tip = Bold (Ctrl+B)
mail-editor-italic = Italic
mail-editor-italic-tip = Italic (Ctrl+I)
mail-editor-underline = Underline
mail-editor-underline-tip = Underline (Ctrl+U)
mail-editor-strike = Strikethrough
mail-editor-strike-tip = Strikethrough (Ctrl+Shift+X)
