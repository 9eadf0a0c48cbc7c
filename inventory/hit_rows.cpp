#include "inventory/hit_rows.h"

#include "inventory/memory_search.h"

#include <algorithm>
#include <cstring>

ULONGLONG ContextStart(ULONGLONG address) {
    return address - std::min<ULONGLONG>(kSearchContextBefore, address);
}

void SetContext(SearchHit* hit, const BYTE* context, std::uint16_t read) {
    hit->contextStart = ContextStart(hit->address);
    hit->context.assign(context, context + kSearchContextSize);
    hit->contextRead.assign(kSearchContextSize, false);
    for (std::size_t k = 0; k < kSearchContextSize; ++k)
        hit->contextRead[k] = (read >> k & 1U) != 0;
}

SearchHit HitRows::Hit(std::size_t i) const {
    SearchHit hit;
    hit.address = m_addresses[i];
    if (m_regions)
        hit.region = HitRegionName(*m_regions, hit.address);
    if (!m_read.empty())
        SetContext(&hit, m_context.data() + i * kSearchContextSize, m_read[i]);
    return hit;
}

void HitRows::Add(const SearchHit& hit) {
    if (hit.context.size() != kSearchContextSize || hit.contextRead.size() != kSearchContextSize ||
        hit.contextStart != ContextStart(hit.address)) {
        AddAddress(hit.address);
        return;
    }
    BYTE context[kSearchContextSize];
    std::uint16_t read = 0;
    for (std::size_t k = 0; k < kSearchContextSize; ++k) {
        context[k] = hit.context[k];
        if (hit.contextRead[k])
            read = static_cast<std::uint16_t>(read | 1U << k);
    }
    AddContext(hit.address, context, read);
}

void HitRows::AddAddress(ULONGLONG address) {
    m_addresses.push_back(address);
    // Among rows with contexts, one without reads as a context of which nothing was read.
    if (!m_read.empty()) {
        m_context.resize(m_context.size() + kSearchContextSize, 0);
        m_read.push_back(0);
    }
}

void HitRows::AddContext(ULONGLONG address, const BYTE* context, std::uint16_t read) {
    // The rows before that had none read as contexts of which nothing was read.
    if (m_read.empty() && !m_addresses.empty()) {
        m_context.assign(m_addresses.size() * kSearchContextSize, 0);
        m_read.assign(m_addresses.size(), 0);
    }
    m_addresses.push_back(address);
    m_context.insert(m_context.end(), context, context + kSearchContextSize);
    m_read.push_back(read);
}

void HitRows::Append(HitRows&& more) {
    if (more.Empty())
        return;
    if (Empty()) {
        std::shared_ptr<const RegionList> regions = m_regions ? m_regions : more.m_regions;
        *this = std::move(more);
        m_regions = std::move(regions);
        return;
    }
    const bool contexts = !m_read.empty() || !more.m_read.empty();
    if (contexts && m_read.empty()) {
        m_context.assign(m_addresses.size() * kSearchContextSize, 0);
        m_read.assign(m_addresses.size(), 0);
    }
    if (contexts && more.m_read.empty()) {
        more.m_context.assign(more.m_addresses.size() * kSearchContextSize, 0);
        more.m_read.assign(more.m_addresses.size(), 0);
    }
    m_addresses.insert(m_addresses.end(), more.m_addresses.begin(), more.m_addresses.end());
    m_context.insert(m_context.end(), more.m_context.begin(), more.m_context.end());
    m_read.insert(m_read.end(), more.m_read.begin(), more.m_read.end());
    more.Clear();
}

void HitRows::Clear() {
    m_addresses.clear();
    m_context.clear();
    m_read.clear();
}

bool HitRows::Values(const ValueType& type, HitList* values) const {
    values->type = type;
    values->addresses.clear();
    values->values.clear();
    if (Empty())
        return true;
    if (m_read.empty())
        return false;
    values->values.resize(Count() * type.size);
    for (std::size_t i = 0; i < Count(); ++i) {
        const auto at = static_cast<std::size_t>(m_addresses[i] - ContextStart(m_addresses[i]));
        if (at + type.size > kSearchContextSize) {
            values->values.clear();
            return false;
        }
        std::memcpy(values->values.data() + i * type.size,
                    m_context.data() + i * kSearchContextSize + at, type.size);
    }
    values->addresses = m_addresses;
    return true;
}
