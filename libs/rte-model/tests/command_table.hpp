/*
 * Runs table rows against the editor: a row's text form is parsed into a new EditorState, the
 * command is applied, and the printed state and the revision are compared with the row. Commands
 * are plain functions on the state, and the helpers build longer ones from shorter ones, copying
 * what they are given so that a row can keep them.
 */
#pragma once

// Editing cases as table rows: the state before (compact text form, doc_text.hpp), the command,
// the state after, and whether `revision` moved.

#include "doc_text.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace command_table {

using Command = std::function<void(rte_model::state::EditorState&)>;

struct Row {
    const char* before;
    Command command;
    const char* after;
    bool changes;
};

inline void run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        auto st = doc_text::editor(row.before);
        // A failed ASSERT returns from run, so the rows after a mistyped one are not tried; the
        // EXPECTs below let the table go on.
        ASSERT_EQ(doc_text::print(st), row.before) << "the row's own text must round-trip";
        const auto revision = st.revision();
        row.command(st);
        EXPECT_EQ(doc_text::print(st), row.after) << "from " << row.before;
        // Only whether the revision differs is compared, not by how much.
        EXPECT_EQ(st.revision() != revision, row.changes) << "from " << row.before;
    }
}

// Types `text` one code point at a time, as the keyboard does.
inline Command type(std::string text) {
    return [text](rte_model::state::EditorState& st) {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t n = 1;
            // Bytes of the form 10xxxxxx continue a character, so "a\xC3\xA4" becomes two inserts,
            // of one and two bytes.
            while (i + n < text.size() &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
                ++n;
            }
            st.insert_text(text.substr(i, n));
            i += n;
        }
    };
}

inline Command then(Command a, Command b) {
    return [a, b](rte_model::state::EditorState& st) {
        a(st);
        b(st);
    };
}

// A count of zero or less leaves the state untouched.
inline Command repeat(int n, Command c) {
    return [n, c](rte_model::state::EditorState& st) {
        for (int i = 0; i < n; ++i) {
            c(st);
        }
    };
}

inline const Command backspace = [](rte_model::state::EditorState& st) { st.delete_backward(); };
inline const Command del = [](rte_model::state::EditorState& st) { st.delete_forward(); };
inline const Command enter = [](rte_model::state::EditorState& st) { st.insert_paragraph_break(); };
inline const Command undo = [](rte_model::state::EditorState& st) { st.undo(); };

} // namespace command_table
