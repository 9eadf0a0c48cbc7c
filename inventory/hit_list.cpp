#include "inventory/hit_list.h"

bool HitList::IsWellFormed() const {
    if (type.size == 0 || values.size() != addresses.size() * type.size)
        return false;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if ((i > 0 && addresses[i] <= addresses[i - 1]) || addresses[i] + type.size < addresses[i])
            return false;
    }
    return true;
}
