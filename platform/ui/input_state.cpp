// Queued input, as Qt's window-system queue holds it before delivery.
#include "platform/ui/input_state.h"

#include <qpa/qwindowsysteminterface_p.h>

BOOL GetInputState() {
    using Queue = QWindowSystemInterfacePrivate;
    for (const Queue::EventType type : {Queue::Key, Queue::Mouse, Queue::Wheel, Queue::Touch}) {
        if (Queue::peekWindowSystemEvent(type) != nullptr)
            return TRUE;
    }
    return FALSE;
}
