#pragma once

#include <ldns/ldns.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

// What libldns hands out, freed the way ldns frees each of them.
struct LdnsDeleter {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
    void operator()(ldns_rdf* field) const { ldns_rdf_deep_free(field); }
    void operator()(ldns_rr* record) const { ldns_rr_free(record); }
    void operator()(ldns_rr_list* list) const { ldns_rr_list_deep_free(list); }
    void operator()(uint8_t* wire) const { std::free(wire); }
};
template <typename T>
using Ldns = std::unique_ptr<T, LdnsDeleter>;
using Packet = Ldns<ldns_pkt>;
using Field = Ldns<ldns_rdf>;
