/*
 * Checks both directions between the text of a VTODO and a Task, as well as the text of a newly
 * made calendar. The reading tests parse a few lines and compare the fields of the resulting task.
 * The editing tests read a task from a component, change it and apply it to that same component,
 * then compare the written text or the component itself, so an edit that disturbs a neighbouring
 * property shows up. The last tests look at the date formats alone and hand a fully filled task to
 * libical as an independent reader.
 */
#include "ical_print.hpp"
#include "ostrel_caldav_tasks/mapping.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_caldav_tasks;
using namespace ostrel_caldav_tasks::mapping;
using ical::Component;
using ical::Property;
using testing::ElementsAre;

const TimeZone kUtc = TimeZone::utc();
// One hour ahead of UTC, so a mix-up of local time and UTC shows in the result: 08:00Z must read
// as 09:00, and a local 08:00 is 07:00Z.
const TimeZone kPlusOne = *TimeZone::fixed(std::chrono::hours(1));

// Each line passed in must end with a newline, because END:VTODO is appended directly. Text that
// does not parse fails the test but still gives an empty component, so the missing result is not
// dereferenced.
Component vtodo(std::string_view lines) {
    auto c = ical::parse("BEGIN:VTODO\n" + std::string(lines) + "END:VTODO\n");
    EXPECT_TRUE(c.has_value()) << lines;
    return c ? *c : Component{};
}

// The fixed href and list are compared by the test of the defaults, so they must stay the same
// there.
Task read(std::string_view lines, const TimeZone& zone = kUtc) {
    return task_from_vtodo(vtodo(lines), "/l/t.ics", "/l/", zone);
}

// What `change` applied to the VTODO written by `lines` makes of its text.
std::string edited(std::string_view lines, void (*change)(Task&), const TimeZone& zone = kUtc) {
    // The task is read from the component it is later applied to, so the two differ only by what
    // `change` did. With an empty `change` the result must therefore be the text that was parsed.
    Component c = vtodo(lines);
    Task t = task_from_vtodo(c, "/l/t.ics", "/l/", zone);
    change(t);
    apply_task(c, t, zone);
    return ical::write(c);
}

// The writer ends its lines with CRLF; this lets expected texts be written with a plain \n. The
// input must not contain CRLF already, since its \r would then be doubled.
std::string crlf(std::string_view lf_lines) {
    std::string out;
    for (const char ch : lf_lines) {
        if (ch == '\n')
            out += "\r\n";
        else
            out += ch;
    }
    return out;
}

// Compares whole tasks, so a property that is absent must leave its field exactly as a fresh Task
// has it.
TEST(VtodoRead, AnEmptyVtodoGivesTheDefaults) {
    Task expected;
    expected.href = "/l/t.ics";
    expected.list = "/l/";
    EXPECT_EQ(read(""), expected);
}

TEST(VtodoRead, StatusProgressAndPriority) {
    struct Case {
        const char* lines;
        TaskStatus status;
        std::uint8_t progress;
        TaskPriority priority;
    };
    const Instant at{1'741'939'200, 0}; // 2025-03-14T08:00:00Z
    // A COMPLETED time that can be read makes the task completed even without a status or with
    // CANCELLED, while second 60 cannot be read and leaves a completion without a time. A missing
    // percentage counts as 100 once completed, but a written 30 stays. 250 fits the eight-bit
    // field and is capped to 100; 300 does not fit and gives 0. Priorities 1 and 3 are high, 7 is
    // low, and 0, 5 and values outside 1 to 9 are normal. Of two PRIORITY lines the first counts.
    const Case cases[] = {
        {"STATUS:completed\n", Completed{}, 100, TaskPriority::Normal},
        {"STATUS:COMPLETED\nCOMPLETED:20250314T080000Z\n", Completed{at}, 100,
         TaskPriority::Normal},
        {"STATUS:COMPLETED\nCOMPLETED:20250314T235960Z\n", Completed{}, 100, TaskPriority::Normal},
        {"COMPLETED:20250314T080000Z\n", Completed{at}, 100, TaskPriority::Normal},
        {"STATUS:CANCELLED\nCOMPLETED:20250314T080000Z\n", Completed{at}, 100,
         TaskPriority::Normal},
        {"STATUS:in-process\nPERCENT-COMPLETE: 250 \n", InProcess{}, 100, TaskPriority::Normal},
        {"PERCENT-COMPLETE:300\n", NeedsAction{}, 0, TaskPriority::Normal},
        {"PERCENT-COMPLETE:+40\n", NeedsAction{}, 40, TaskPriority::Normal},
        {"STATUS:COMPLETED\nPERCENT-COMPLETE:30\n", Completed{}, 30, TaskPriority::Normal},
        {"PRIORITY:0\n", NeedsAction{}, 0, TaskPriority::Normal},
        {"PRIORITY:5\n", NeedsAction{}, 0, TaskPriority::Normal},
        {"PRIORITY:10\n", NeedsAction{}, 0, TaskPriority::Normal},
        {"PRIORITY:3\n", NeedsAction{}, 0, TaskPriority::High},
        {"PRIORITY:1\nPRIORITY:9\n", NeedsAction{}, 0, TaskPriority::High},
        {"PRIORITY:7\n", NeedsAction{}, 0, TaskPriority::Low},
        {"PRIORITY:-1\n", NeedsAction{}, 0, TaskPriority::Normal},
    };
    for (const Case& c : cases) {
        const Task t = read(c.lines);
        EXPECT_EQ(t.status, c.status) << c.lines;
        EXPECT_EQ(t.progress, c.progress) << c.lines;
        EXPECT_EQ(t.priority, c.priority) << c.lines;
    }
}

TEST(VtodoRead, TextsDatesAndTheProgramsOwnProperties) {
    // The doubled backslashes reach the parser as iCalendar escapes, so \\n becomes a line break
    // in the note and \\, a plain comma in the title. DTSTART has only seven digits and must give
    // no date rather than a guessed one.
    const Task t = read("SUMMARY:Milch\\, Brot\nDESCRIPTION:a\\nb\nDESCRIPTION:second\n"
                        "DUE;TZID=Europe/Berlin:20250314T235000\nDTSTART:2025031\n"
                        "CATEGORIES:a,b\nCATEGORIES:c\nX-OSTREL-IMPORTANT:True\n"
                        "X-OSTREL-STEP;DONE=true:Brot\nX-OSTREL-STEP:Milch\n"
                        "X-OSTREL-SOURCE:\nCREATED:2025\nDTSTAMP:20250314T080000Z\n");
    EXPECT_EQ(t.title, "Milch, Brot");
    // With two DESCRIPTION lines the first is the note; CATEGORIES lines, in contrast, are joined
    // in their order.
    EXPECT_EQ(t.note, "a\nb");
    // A DUE with a time and a zone is reduced to its written calendar day.
    EXPECT_EQ(t.due, (Date{2025, 3, 14}));
    EXPECT_EQ(t.start, std::nullopt);
    EXPECT_THAT(t.categories, ElementsAre("a", "b", "c"));
    EXPECT_TRUE(t.important);
    EXPECT_THAT(t.steps, ElementsAre(TaskStep{"Brot", true}, TaskStep{"Milch", false}));
    EXPECT_EQ(t.source, std::string());
    EXPECT_EQ(t.created, Instant{}); // an unreadable CREATED is not replaced by DTSTAMP

    EXPECT_FALSE(read("X-OSTREL-IMPORTANT:yes\n").important);
    // Only when CREATED is absent does DTSTAMP supply the creation time.
    EXPECT_EQ(read("DTSTAMP:20250314T080000Z\n").created, (Instant{1'741'939'200, 0}));
    // Eight digits are not enough: 30 February has the right form but is no day, so it gives no
    // date.
    EXPECT_EQ(read("DUE:20250230\n").due, std::nullopt);
    EXPECT_EQ(read("DUE:2025-3-1\n").due, std::nullopt);
}

TEST(VtodoRead, RepetitionRules) {
    // A rule the enum cannot express exactly must read as None, or a task ending after five days
    // would look like one repeating daily for good. INTERVAL=1 and WKST change nothing and are
    // accepted. Part names and the FREQ value ignore case, but lower-case day codes are not
    // recognised. The five weekdays may come in any order, and a sixth day spoils the match. Empty
    // parts are skipped, a part without a value refuses the rule, and of two FREQ parts the last
    // counts.
    const std::pair<const char*, TaskRecurrence> cases[] = {
        {"freq=weekly;byday=FR,TU,MO,WE,TH", TaskRecurrence::Weekdays},
        {"FREQ=WEEKLY;BYDAY=mo,tu,we,th,fr", TaskRecurrence::None},
        {"FREQ=WEEKLY;BYDAY=TU", TaskRecurrence::None},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA", TaskRecurrence::None},
        {"FREQ=DAILY;COUNT=5", TaskRecurrence::None},
        {"FREQ=DAILY;INTERVAL=1;WKST=MO", TaskRecurrence::Daily},
        {"FREQ=DAILY;INTERVAL=2", TaskRecurrence::None},
        {"FREQ=DAILY;;", TaskRecurrence::Daily},
        {"FREQ=DAILY;BYDAY=MO", TaskRecurrence::None},
        {"FREQ=WEEKLY", TaskRecurrence::Weekly},
        {"FREQ=MONTHLY", TaskRecurrence::Monthly},
        {"FREQ=YEARLY", TaskRecurrence::None},
        {"FREQ=DAILY;X", TaskRecurrence::None},
        {"INTERVAL=1", TaskRecurrence::None},
        {"FREQ=MONTHLY;FREQ=DAILY", TaskRecurrence::Daily},
    };
    for (const auto& [rule, expected] : cases)
        EXPECT_EQ(read(std::string("RRULE:") + rule + "\n").recurrence, expected) << rule;
}

TEST(VtodoRead, AbsoluteAlarmsAreTheReminderInLocalTime) {
    // A trigger ending in Z is converted to the given zone, so 08:00Z becomes 09:00.
    EXPECT_EQ(read("BEGIN:VALARM\nTRIGGER;VALUE=DATE-TIME:20250314T080000Z\nEND:VALARM\n", kPlusOne)
                  .reminder,
              (CivilDateTime{2025, 3, 14, 9, 0, 0, 0}));
    // The relative alarm comes first and must be passed over, not end the search. The second
    // trigger has no Z and is already local time, so 08:00 stays 08:00.
    EXPECT_EQ(read("BEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\n"
                   "BEGIN:VALARM\nTRIGGER;value=date-time:20250314T080000\nEND:VALARM\n",
                   kPlusOne)
                  .reminder,
              (CivilDateTime{2025, 3, 14, 8, 0, 0, 0}));
    // Hour 24 is refused instead of rolling over to the next midnight.
    EXPECT_EQ(read("BEGIN:VALARM\nTRIGGER;VALUE=DATE-TIME:20250314T240000Z\nEND:VALARM\n").reminder,
              std::nullopt);
}

// Everything the task does not change keeps its text, order and place.
TEST(VtodoApply, AnUnchangedTaskLeavesTheTextIdentical) {
    // Many of these lines hold more than a Task can: a DUE with a time, a lower-case status,
    // PRIORITY:3, split categories and a rule with COUNT that reads as None. Writing such fields
    // back from the task would lose that detail, so this passes only if fields without a change
    // are left alone.
    const char* lines = "UID:1\nDTSTAMP:20250101T000000Z\nX-OTHER;P=\"a:b\":keep\n"
                        "SUMMARY:T\nSTATUS:completed\nPRIORITY:3\nDUE;TZID=X:20250314T120000\n"
                        "CATEGORIES:a,b\nCATEGORIES:c\nRRULE:FREQ=DAILY;COUNT=5\n"
                        "X-OSTREL-STEP;DONE=true:s\nBEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\n"
                        "BEGIN:X-UNKNOWN\nA:b\nEND:X-UNKNOWN\n";
    // The expected text also goes through the writer, so only the effect of apply_task is
    // compared, not line ends or other habits of the writer.
    const std::string before = ical::write(vtodo(lines));
    EXPECT_EQ(edited(lines, [](Task&) {}), before);
}

// A single property that already exists is replaced where it stands; a new one goes behind the
// existing properties and before the alarm. A value equal to the default, such as normal priority,
// removes its line.
TEST(VtodoApply, OneChangedFieldTouchesOnlyItsProperty) {
    const char* base = "UID:1\nSUMMARY:T\nPRIORITY:3\nCATEGORIES:a,b\nCATEGORIES:c\n"
                       "RRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\nBEGIN:VALARM\nTRIGGER:-PT15M\n"
                       "END:VALARM\n";
    struct Case {
        const char* name;
        void (*change)(Task&);
        const char* expected;
    };
    const Case cases[] = {
        {"title", [](Task& t) { t.title = "Neu, jetzt"; },
         "UID:1\nSUMMARY:Neu\\, jetzt\nPRIORITY:3\nCATEGORIES:a,b\nCATEGORIES:c\n"
         "RRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\n"},
        {"priority to normal", [](Task& t) { t.priority = TaskPriority::Normal; },
         "UID:1\nSUMMARY:T\nCATEGORIES:a,b\nCATEGORIES:c\nRRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\n"},
        {"priority to low", [](Task& t) { t.priority = TaskPriority::Low; },
         "UID:1\nSUMMARY:T\nPRIORITY:9\nCATEGORIES:a,b\nCATEGORIES:c\n"
         "RRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\n"},
        {"categories",
         [](Task& t) {
             // Both old CATEGORIES lines go and a single new one is added at the end. The comma
             // inside x,y is escaped, which keeps it apart from the comma between the two names.
             t.categories = {"x,y", "z"};
         },
         "UID:1\nSUMMARY:T\nPRIORITY:3\nRRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\n"
         "CATEGORIES:x\\,y,z\n"},
        {"recurrence", [](Task& t) { t.recurrence = TaskRecurrence::Weekdays; },
         "UID:1\nSUMMARY:T\nPRIORITY:3\nCATEGORIES:a,b\nCATEGORIES:c\n"
         "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\nX-A:1\n"},
        {"completed",
         [](Task& t) {
             // The 999 nanoseconds are dropped, as the written time has whole seconds. No
             // percentage line appears, because the progress was not touched.
             t.status = Completed{Instant{1'741'939'200, 999}};
         },
         "UID:1\nSUMMARY:T\nPRIORITY:3\nCATEGORIES:a,b\nCATEGORIES:c\n"
         "RRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\nSTATUS:COMPLETED\nCOMPLETED:20250314T080000Z\n"},
        {"due, start, note, important, steps and source",
         [](Task& t) {
             t.due = Date{2025, 3, 14};
             t.start = Date{2025, 3, 1};
             t.note = "a\nb";
             t.important = true;
             t.steps = {{"Brot", true}, {"Milch;", false}};
             t.source = "mail:x";
             // Values above 100 are capped on writing, so this gives PERCENT-COMPLETE:100.
             t.progress = 120;
         },
         "UID:1\nSUMMARY:T\nPRIORITY:3\nCATEGORIES:a,b\nCATEGORIES:c\n"
         "RRULE:FREQ=WEEKLY;BYDAY=TU\nX-A:1\nDESCRIPTION:a\\nb\nDUE;VALUE=DATE:20250314\n"
         "DTSTART;VALUE=DATE:20250301\nPERCENT-COMPLETE:100\nX-OSTREL-IMPORTANT:TRUE\n"
         "X-OSTREL-STEP;DONE=TRUE:Brot\nX-OSTREL-STEP;DONE=FALSE:Milch\\;\n"
         "X-OSTREL-SOURCE:mail:x\n"},
    };
    for (const Case& c : cases) {
        // The relative alarm is part of every expected text: it is not the task's reminder, so no
        // edit may remove it.
        const std::string expected = crlf(std::string("BEGIN:VTODO\n") + c.expected +
                                          "BEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\nEND:VTODO\n");
        EXPECT_EQ(edited(base, c.change), expected) << c.name;
    }
    // Back to high after normal writes the program's own value.
    Component c = vtodo(base);
    // PRIORITY:3 already reads as high and would be kept if high were applied directly. Passing
    // through normal removes the line first, so high then has to be written anew, as 1.
    Task t = task_from_vtodo(c, "h", "l", kUtc);
    t.priority = TaskPriority::Normal;
    apply_task(c, t, kUtc);
    t.priority = TaskPriority::High;
    apply_task(c, t, kUtc);
    EXPECT_EQ(c.first("PRIORITY")->value, "1");
}

TEST(VtodoApply, AReminderAddsItsOwnAlarmAndClearingRemovesOnlyThatOne) {
    Component c = vtodo("SUMMARY:T\nBEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\n");
    Task t = task_from_vtodo(c, "h", "l", kPlusOne);
    t.reminder = CivilDateTime{2025, 3, 14, 9, 0, 0, 0};
    apply_task(c, t, kPlusOne);
    ASSERT_EQ(c.children.size(), 2u);
    // The new alarm stands behind the foreign one. Its text is the task's title, and 09:00 in the
    // zone one hour ahead is stored as 08:00Z.
    EXPECT_EQ(c.children[1],
              (Component{"VALARM",
                         {Property("ACTION", "", "DISPLAY"), Property("DESCRIPTION", "", "T"),
                          Property("TRIGGER", "VALUE=DATE-TIME", "20250314T080000Z")},
                         {}}));
    EXPECT_EQ(task_from_vtodo(c, "h", "l", kPlusOne).reminder, t.reminder);

    t.reminder = CivilDateTime{2025, 3, 15, 10, 0, 0, 0};
    apply_task(c, t, kPlusOne);
    // Still two alarms: a changed reminder takes the place of the earlier one instead of adding a
    // third.
    ASSERT_EQ(c.children.size(), 2u);
    EXPECT_EQ(c.children[1].properties[2].value, "20250315T090000Z");

    t.reminder.reset();
    apply_task(c, t, kPlusOne);
    // Clearing must leave the component as it was before the first reminder, with the relative
    // alarm untouched.
    EXPECT_EQ(c, vtodo("SUMMARY:T\nBEGIN:VALARM\nTRIGGER:-PT15M\nEND:VALARM\n"));
}

TEST(VtodoApply, BerlinRemindersRoundTripAcrossGapAndFold) {
    const auto berlin = TimeZone::named("Europe/Berlin");
    // The zone is dereferenced below, so the test has to stop here when it cannot be found.
    ASSERT_TRUE(berlin.has_value());
    struct Case {
        CivilDateTime set;
        const char* trigger;
        CivilDateTime read_back;
    };
    // Berlin is one hour ahead in March and two in July, so 09:00 becomes 08:00Z in one and 07:00Z
    // in the other. A time in the gap does not come back as it was set: 02:30 is stored as 01:30Z,
    // which is 03:30 in summer time.
    const Case cases[] = {
        {{2025, 3, 14, 9, 0, 0, 0}, "20250314T080000Z", {2025, 3, 14, 9, 0, 0, 0}},
        {{2025, 7, 1, 9, 0, 0, 0}, "20250701T070000Z", {2025, 7, 1, 9, 0, 0, 0}},
        // 02:30 does not exist on 30 March: moved forward by the hour of the gap.
        {{2025, 3, 30, 2, 30, 0, 0}, "20250330T013000Z", {2025, 3, 30, 3, 30, 0, 0}},
        // 02:30 happens twice on 26 October: the earlier one.
        {{2025, 10, 26, 2, 30, 0, 0}, "20251026T003000Z", {2025, 10, 26, 2, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        Component v = vtodo("SUMMARY:T\n");
        Task t = task_from_vtodo(v, "h", "l", *berlin);
        t.reminder = c.set;
        apply_task(v, t, *berlin);
        ASSERT_EQ(v.children.size(), 1u);
        EXPECT_EQ(v.children[0].first("TRIGGER")->value, c.trigger);
        EXPECT_EQ(task_from_vtodo(v, "h", "l", *berlin).reminder, c.read_back);
    }
    // A local trigger in the gap reads the same way.
    EXPECT_EQ(read("BEGIN:VALARM\nTRIGGER;VALUE=DATE-TIME:20250330T023000\nEND:VALARM\n", *berlin)
                  .reminder,
              (CivilDateTime{2025, 3, 30, 3, 30, 0, 0}));
}

TEST(VtodoNew, ANewCalendarHasTheLinesInOrder) {
    Task t;
    t.title = "Milch";
    t.due = Date{2025, 3, 14};
    t.priority = TaskPriority::High;
    t.reminder = CivilDateTime{2025, 3, 14, 8, 0, 0, 0};
    t.created = Instant{1'741'939'200, 0};
    const std::string text = ical::write(new_calendar(t, "abc", kUtc));
    // Both DTSTAMP and CREATED carry the task's creation time, so the text does not depend on the
    // clock. The status is written even for an open task, whereas the empty note and zero progress
    // get no line.
    EXPECT_EQ(text, crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//hovrin//Aufgaben//DE\n"
                         "BEGIN:VTODO\nUID:abc\nDTSTAMP:20250314T080000Z\n"
                         "CREATED:20250314T080000Z\nSTATUS:NEEDS-ACTION\nSUMMARY:Milch\n"
                         "DUE;VALUE=DATE:20250314\nPRIORITY:1\nBEGIN:VALARM\nACTION:DISPLAY\n"
                         "DESCRIPTION:Milch\nTRIGGER;VALUE=DATE-TIME:20250314T080000Z\n"
                         "END:VALARM\nEND:VTODO\nEND:VCALENDAR\n"));

    Task completed = t;
    completed.status = Completed{Instant{1'741'939'260, 0}};
    completed.reminder.reset();
    const Component c = new_calendar(completed, "u", kUtc);
    // Index 3 relies on the order checked above: UID, DTSTAMP and CREATED come before STATUS.
    EXPECT_EQ(c.children[0].properties[3], Property("STATUS", "", "COMPLETED"));
    const Task back = task_from_vtodo(c.children[0], "", "", kUtc);
    EXPECT_EQ(back.status, completed.status);
    // The task's own progress was still 0 and was not written; reading a completed task without a
    // percentage gives 100.
    EXPECT_EQ(back.progress, 100);
}

TEST(VtodoValues, DateAndTimeForms) {
    // Years are padded to four digits, so the text always has the eight characters that parse_date
    // expects here.
    EXPECT_EQ(format_date({5, 1, 2}), "00050102");
    // Times before 1970 must round down to the day before: one second before the epoch is 23:59:59
    // on 31 December.
    EXPECT_EQ(format_utc({-1, 0}), "19691231T235959Z");
    EXPECT_EQ(format_utc({0, 999'999'999}), "19700101T000000Z");
    EXPECT_EQ(parse_date("20240229"), (Date{2024, 2, 29}));
    EXPECT_EQ(parse_date("20230229"), std::nullopt);
    EXPECT_EQ(parse_date("20241301"), std::nullopt);
    // The character between date and time is not checked, so X passes for T; missing seconds or
    // minute 60 are still refused.
    EXPECT_EQ(parse_date_time("20250314X080000Z", kUtc), (Instant{1'741'939'200, 0}));
    EXPECT_EQ(parse_date_time("20250314T0800Z", kUtc), std::nullopt);
    EXPECT_EQ(parse_date_time("20250314T086000Z", kUtc), std::nullopt);
    // Without a Z the time belongs to the given zone: 08:00 one hour ahead of UTC is 07:00Z, 3600
    // seconds less than the instant above.
    EXPECT_EQ(parse_date_time("20250314T080000", kPlusOne), (Instant{1'741'935'600, 0}));
}

} // namespace

#include <libical/ical.h>

namespace {

// A new task with every field set is iCalendar that libical reads without an error.
TEST(VtodoNew, LibicalReadsANewTaskWithEveryField) {
    Task t;
    // Holds the characters that iCalendar text must escape, namely semicolon, comma and backslash;
    // the note below adds a line break.
    t.title = "Einkauf; Milch, Brot \\ mehr";
    t.note = "Zeile 1\nZeile 2";
    t.status = Completed{Instant{1'741'939'200, 0}};
    t.progress = 100;
    t.priority = TaskPriority::Low;
    t.important = true;
    t.due = Date{2025, 3, 14};
    t.start = Date{2025, 3, 1};
    // Lies in the hour Berlin skips, so the trigger must be moved to 01:30Z.
    t.reminder = CivilDateTime{2025, 3, 30, 2, 30, 0, 0};
    t.categories = {"Haus, Garten", "Arbeit"};
    t.steps = {{"Brot", true}, {"Milch", false}};
    t.recurrence = TaskRecurrence::Weekdays;
    t.source = "mail:abc";
    t.created = Instant{1'741'939'100, 0};
    const std::string text =
        ical::write(new_calendar(t, "uid-1", *TimeZone::named("Europe/Berlin")));
    // Keeps libical from aborting the test program on an error, so a bad text shows up in the
    // checks below.
    icalerror_set_errors_are_fatal(0);
    icalcomponent* root = icalparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    // libical can return a component for partly bad input and record the errors inside it, so a
    // result that is not null proves too little.
    EXPECT_EQ(icalcomponent_count_errors(root), 0) << text;
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    ASSERT_NE(todo, nullptr);
    EXPECT_STREQ(icalcomponent_get_summary(todo), t.title.c_str());
    EXPECT_STREQ(icalcomponent_get_description(todo), t.note.c_str());
    EXPECT_EQ(icalcomponent_get_status(todo), ICAL_STATUS_COMPLETED);
    icalproperty* rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    ASSERT_NE(rrule, nullptr);
    EXPECT_EQ(icalproperty_get_rrule(rrule).freq, ICAL_WEEKLY_RECURRENCE);
    icalcomponent* alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT);
    ASSERT_NE(alarm, nullptr);
    const icaltriggertype trigger =
        icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
    EXPECT_EQ(icaltime_as_timet(trigger.time), 1'743'298'200); // 2025-03-30T01:30:00Z
    // The components and properties fetched above belong to this tree, so it is freed once, after
    // the last use of them.
    icalcomponent_free(root);
}

} // namespace
