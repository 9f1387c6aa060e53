#pragma once

// Whether assistive technology listens, for the views' change events: the platform's word, or
// what QAccessible::setActive last said (platforms without a bridge of their own, such as the
// offscreen one, report only the latter).

class QAccessibleEvent;

namespace scheduler::accessibility {

bool active();

// Hands a change event on as Qt does. Without a bridge of the platform Qt drops it even when
// `active`; an update handler installed by a listener of its own still hears it then.
void send(QAccessibleEvent& event);

} // namespace scheduler::accessibility
