#include "audio/internal/chain_server.h"

#include <chrono>
#include <cstdlib>

#include "audio/internal/collect.h"
#include "audio/internal/core.h"
#include "audio/internal/server.h"

namespace audio::chain_server {
namespace {

// The connection that carries our version. It is kept referenced so that a later context cannot
// reuse its address (a restarted server may even hand out the same client index again).
pa_context* g_announced = nullptr;
// The chain device last announced; a new connection starts without client properties, and the
// other members must not lose our choice to a reconnect.
std::string g_shared_dev;
int64_t g_shared_ms = -1;

using collect::prop;

bool no_clients() {
    static const bool off = std::getenv("ORVQ2_CHAIN_NOCLIENTS") != nullptr;
    return off;
}

void update(pa_context* c, pa_proplist* pl) {
    server::wait_op(
        pa_context_proplist_update(c, PA_UPDATE_REPLACE, pl, server::on_success, nullptr));
    pa_proplist_free(pl);
}

void put_device(pa_proplist* pl) {
    pa_proplist_sets(pl, chain::kPropDevice, g_shared_dev.c_str());
    pa_proplist_sets(pl, chain::kPropDeviceMs, std::to_string(g_shared_ms).c_str());
}

void announce_version(pa_context* c) {
    if (c == g_announced) return;
    pa_context_ref(c);
    if (g_announced) pa_context_unref(g_announced);
    g_announced = c;
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, chain::kPropVersion, chain::kVersion);
    // With its original time, so that a newer choice of another member still wins.
    if (!g_shared_dev.empty()) put_device(pl);
    update(c, pl);
}

void on_client(pa_context*, const pa_client_info* i, int eol, void* userdata) {
    if (eol != 0 || !i) {
        pa_threaded_mainloop_signal(core::g_ml, 0);
        return;
    }
    auto* snap = static_cast<chain::ChainSnap*>(userdata);
    if (i->index == snap->own_client) return;
    const char* app = prop(i->proplist, PA_PROP_APPLICATION_NAME);
    std::string member = app ? chain::member_of_app(app) : "";
    const char* version = prop(i->proplist, chain::kPropVersion);
    if (!member.empty() && version && *version) snap->versions.emplace_back(member, version);
    const char* dev = prop(i->proplist, chain::kPropDevice);
    const char* ms = prop(i->proplist, chain::kPropDeviceMs);
    if (!dev || !*dev || !ms) return;
    long long t = std::strtoll(ms, nullptr, 10);
    if (t > snap->shared_ms) {
        snap->shared_device = dev;
        snap->shared_ms = t;
    }
}

}  // namespace

chain::ChainSnap query() {
    chain::ChainSnap snap;
    pa_context* c = core::g_ctx.load();
    if (!c) return snap;
    announce_version(c);
    snap.own_client = pa_context_get_index(c);
    collect::default_sink(c, &snap.default_sink);
    std::vector<collect::Sink> sinks;
    collect::sinks(c, &sinks);
    for (collect::Sink& s : sinks)
        snap.sinks.push_back({s.entry.index, std::move(s.entry.name), s.chain2});
    std::vector<collect::Input> inputs;
    collect::inputs(c, &inputs);
    for (const collect::Input& in : inputs)
        snap.inputs.push_back({in.index, in.sink, in.client, chain::member_of_app(in.app)});
    if (!no_clients()) server::wait_op(pa_context_get_client_info_list(c, on_client, &snap));
    return snap;
}

void announce(const std::string& device, int64_t ms) {
    g_shared_dev = device;
    g_shared_ms = ms;
    pa_context* c = core::g_ctx.load();
    if (!c) return;
    pa_proplist* pl = pa_proplist_new();
    put_device(pl);
    update(c, pl);
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace audio::chain_server
