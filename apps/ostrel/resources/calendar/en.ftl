## Editor commands in the ribbon and overflow
calendar-editor-undo = Undo
calendar-editor-undo-tip = Undo (Ctrl+Z)
calendar-editor-redo = Redo
calendar-editor-redo-tip = Redo (Ctrl+Y)
calendar-editor-shrink = Decrease Font Size
calendar-editor-shrink-tip = { $size ->
        [0] Decrease font size (Ctrl+[) · now default
       *[other] Decrease font size (Ctrl+[) · now { $size } pt
    }
calendar-editor-grow = Increase Font Size
calendar-editor-grow-tip = { $size ->
        [0] Increase font size (Ctrl+]) · now default
       *[other] Increase font size (Ctrl+]) · now { $size } pt
    }
calendar-editor-bold = Bold
calendar-editor-bold-tip = Bold (Ctrl+B)
calendar-editor-italic = Italic
calendar-editor-italic-tip = Italic (Ctrl+I)
calendar-editor-underline = Underline
calendar-editor-underline-tip = Underline (Ctrl+U)
calendar-editor-strike = Strikethrough
calendar-editor-strike-tip = Strikethrough (Ctrl+Shift+X)
