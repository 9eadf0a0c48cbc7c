// The base of the wrappers that own one handle of a layer's table (drawing objects,
// fonts, menus): taking, giving up and deleting the handle, and the temporary wrappers
// FromHandle gives for handles no wrapper owns.
#pragma once

#include "platform/temporary_objects.h"
#include "platform/win_types.h"

// Handles tells which handles can be owned (Valid) and how an owned one is deleted
// (Delete, TRUE when the layer accepted it).
template <class Handle, class Handles> class CHandleWrapper {
public:
    Handle m_hObject = nullptr;

    CHandleWrapper() = default;
    CHandleWrapper(const CHandleWrapper&) = delete;
    CHandleWrapper& operator=(const CHandleWrapper&) = delete;

    // Takes ownership of handle; fails while another handle is owned.
    BOOL Attach(Handle handle) {
        if (m_hObject != nullptr || handle == nullptr || !Handles::Valid(handle))
            return FALSE;
        m_hObject = handle;
        return TRUE;
    }
    // Gives up ownership without deleting.
    Handle Detach() {
        Handle handle = m_hObject;
        m_hObject = nullptr;
        return handle;
    }

protected:
    ~CHandleWrapper() { DeleteHandle(); }

    // Deletes the owned handle (if any) and forgets it, whether or not the layer
    // accepted the deletion.
    BOOL DeleteHandle() {
        if (m_hObject == nullptr)
            return FALSE;
        return Handles::Delete(Detach());
    }

    // The temporary of a handle no wrapper owns: it never deletes the handle.
    template <class Wrapper>
    static Wrapper* TemporaryFor(TemporaryObjects<Handle, Wrapper>& temporaries, Handle handle) {
        return temporaries.For(handle,
                               [](Wrapper& temporary, Handle held) { temporary.m_hObject = held; });
    }
    // The handle's object is gone: its temporary lets go of it and goes.
    template <class Wrapper>
    static void ForgetTemporary(TemporaryObjects<Handle, Wrapper>& temporaries, Handle handle) {
        temporaries.Forget(handle, [](Wrapper& temporary) { temporary.m_hObject = nullptr; });
    }
};
