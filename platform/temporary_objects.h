// The temporary wrapper objects that FromHandle gives for handles no object owns: one per
// live handle, made on first request and freed when the handle's object goes.
#pragma once

#include <memory>
#include <unordered_map>

template <class Handle, class Wrapper> class TemporaryObjects {
public:
    // The temporary for the handle; attach gives a fresh wrapper its handle.
    template <class Attach> Wrapper* For(Handle handle, Attach attach) {
        std::unique_ptr<Wrapper>& slot = m_objects[handle];
        if (slot == nullptr) {
            slot = std::make_unique<Wrapper>();
            attach(*slot, handle);
        }
        return slot.get();
    }

    // The handle's object is gone: its temporary lets go of the handle (detach) and goes.
    template <class Detach> void Forget(Handle handle, Detach detach) {
        auto found = m_objects.extract(handle);
        if (!found.empty())
            detach(*found.mapped());
    }

private:
    std::unordered_map<Handle, std::unique_ptr<Wrapper>> m_objects;
};
