// GStreamer first: its headers name things that Qt's keywords would turn into macros.
#include <gst/gst.h>

#include "pipelinewarmup.h"

#include "pipelineparts.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif
#include <utility>
#include <vector>

namespace {

void load(const std::vector<const char*>& plugins) {
    for (const char* name : plugins)
        if (GstPlugin* plugin = gst_plugin_load_by_name(name))
            gst_object_unref(plugin);
}

void parseTemplateCaps() {
    // Autoplugging matches every decoder, parser and sink against the stream; the caps of
    // their pad templates are parsed at the first match and kept (about 15 ms here).
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODABLE | GST_ELEMENT_FACTORY_TYPE_AUDIOVIDEO_SINKS,
        GST_RANK_MARGINAL);
    for (GList* f = factories; f; f = f->next) {
        const GList* templates =
            gst_element_factory_get_static_pad_templates(GST_ELEMENT_FACTORY(f->data));
        for (const GList* t = templates; t; t = t->next)
            gst_caps_unref(
                gst_static_pad_template_get_caps(static_cast<GstStaticPadTemplate*>(t->data)));
    }
    gst_plugin_feature_list_free(factories);
}

void fewerLoadingThreads() {
    // FluidSynth loads a SoundFont on a team of OpenMP threads, one a core. Beside the window
    // being built, that many threads spinning slow the load down (measured: 40 ms with 15,
    // 30 with 4). This thread's own setting, so nothing else is held to it.
#if defined(__linux__)
    if (void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<void (*)(int)>(dlsym(gomp, "omp_set_num_threads")))
            set(4);
        dlclose(gomp);
    }
#endif
}

GstElement* loadedSynth() {
    fewerLoadingThreads();
    GstElement* synth = gst_element_factory_make("fluiddec", nullptr);
    if (!synth)
        return nullptr;
    gst_object_ref_sink(synth);
    // Opening it loads the SoundFont.
    if (gst_element_set_state(synth, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(synth, GST_STATE_NULL);
        gst_object_unref(synth);
        return nullptr;
    }
    return synth;
}

GstElementClass* slotParent = nullptr;
constexpr const char* kKeep = "velkin-synth-keep";

void giveBack(GstElement* slot) {
    auto* keep = static_cast<std::shared_ptr<SynthKeep>*>(g_object_get_data(G_OBJECT(slot), kKeep));
    if (!keep)
        return;
    GstElement* synth = nullptr;
    GST_OBJECT_LOCK(slot);
    if (GList* children = GST_BIN_CHILDREN(slot))
        synth = GST_ELEMENT(gst_object_ref(children->data));
    GST_OBJECT_UNLOCK(slot);
    if (!synth)
        return;
    // Taken out before the slot takes its children to NULL, which would unload the SoundFont.
    gst_bin_remove(GST_BIN(slot), synth);
    (*keep)->put(synth);
}

GstStateChangeReturn slotChangeState(GstElement* slot, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_NULL)
        giveBack(slot);
    return slotParent->change_state(slot, transition);
}

void slotDispose(GObject* slot) {
    giveBack(GST_ELEMENT(slot)); // a slot let go without being stopped
    G_OBJECT_CLASS(slotParent)->dispose(slot);
}

void slotClassInit(gpointer klass, gpointer) {
    slotParent = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GST_ELEMENT_CLASS(klass)->change_state = slotChangeState;
    G_OBJECT_CLASS(klass)->dispose = slotDispose;
    // FluidSynth's own pads, so that the slot is plugged where it would be.
    auto* element = GST_ELEMENT_CLASS(klass);
    GstCaps* events = gst_caps_from_string("audio/x-midi-event");
    GstCaps* raw = gst_caps_from_string(
        G_BYTE_ORDER == G_LITTLE_ENDIAN
            ? "audio/x-raw,format=F32LE,rate=44100,channels=2,layout=interleaved"
            : "audio/x-raw,format=F32BE,rate=44100,channels=2,layout=interleaved");
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, events));
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, raw));
    gst_caps_unref(events);
    gst_caps_unref(raw);
    gst_element_class_set_static_metadata(element, "MIDI synthesiser", "Codec/Decoder/Audio",
                                          "FluidSynth, loaded once and kept between files",
                                          "velkin");
}

void slotInit(GTypeInstance* instance, gpointer klass) {
    for (const char* name : {"sink", "src"}) {
        GstPadTemplate* t = gst_element_class_get_pad_template(GST_ELEMENT_CLASS(klass), name);
        gst_element_add_pad(GST_ELEMENT(instance),
                            gst_ghost_pad_new_no_target_from_template(name, t));
    }
}

GType slotType() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(GstBinClass);
        info.class_init = slotClassInit;
        info.instance_size = sizeof(GstBin);
        info.instance_init = slotInit;
        return g_type_register_static(GST_TYPE_BIN, "VelkinSynthSlot", &info, GTypeFlags(0));
    }();
    return type;
}

} // namespace

PipelineWarmup::PipelineWarmup(const QByteArray& likelyFile) {
    const pipelineparts::Kind kind = pipelineparts::kindOf(likelyFile);
    m_common = std::thread([] {
        parseTemplateCaps();
        load({"typefindfunctions", "coreelements", "audioconvert", "audioresample", "volume",
              "pulseaudio", "app"});
    });
    m_kind = std::thread([this, kind] {
        using pipelineparts::Kind;
        if (kind == Kind::Mp3) {
            load({"audioparsers", "mpg123"});
        } else if (kind == Kind::Wav) {
            load({"wavparse"});
        } else if (kind == Kind::Midi) {
            load({"fluidsynthmidi"});
            m_synth = loadedSynth();
            load({"midi"});
        }
    });
}

PipelineWarmup::~PipelineWarmup() {
    m_common.join();
    if (GstElement* synth = takeSynth()) {
        gst_element_set_state(synth, GST_STATE_NULL);
        gst_object_unref(synth);
    }
}

GstElement* PipelineWarmup::takeSynth() {
    std::lock_guard lock(m_mutex);
    if (m_kind.joinable())
        m_kind.join();
    return std::exchange(m_synth, nullptr);
}

void PipelineWarmup::registerSynthSlot() {
    // Above FluidSynth itself, which the slot holds.
    static std::once_flag once;
    std::call_once(once, [] {
        if (GstElementFactory* fluid = gst_element_factory_find("fluiddec")) {
            gst_object_unref(fluid);
            gst_element_register(nullptr, "velkinsynthslot", GST_RANK_SECONDARY + 1, slotType());
        }
    });
}

bool PipelineWarmup::isSynthSlot(GstElement* element) {
    return G_TYPE_CHECK_INSTANCE_TYPE(element, slotType());
}

void PipelineWarmup::fill(GstElement* slot, GstElement* synth, std::shared_ptr<SynthKeep> keep) {
    if (!synth && (synth = gst_element_factory_make("fluiddec", nullptr)))
        gst_object_ref_sink(synth);
    if (!synth)
        return; // nothing to fill it with: the file fails as one without a synthesiser would
    if (keep)
        g_object_set_data_full(
            G_OBJECT(slot), kKeep, new std::shared_ptr<SynthKeep>(std::move(keep)),
            [](gpointer p) { delete static_cast<std::shared_ptr<SynthKeep>*>(p); });
    gst_bin_add(GST_BIN(slot), synth);
    gst_object_unref(synth);
    for (const char* name : {"sink", "src"}) {
        GstPad* ghost = gst_element_get_static_pad(slot, name);
        GstPad* target = gst_element_get_static_pad(synth, name);
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), target);
        gst_object_unref(target);
        gst_object_unref(ghost);
    }
}

SynthKeep::~SynthKeep() {
    clear();
}

GstElement* SynthKeep::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_synth, nullptr);
}

void SynthKeep::put(GstElement* synth) {
    // Left in READY: open, with its SoundFont, and its pads let go.
    gst_element_set_state(synth, GST_STATE_READY);
    {
        std::lock_guard lock(m_mutex);
        if (!m_synth) {
            m_synth = synth;
            return;
        }
    }
    gst_element_set_state(synth, GST_STATE_NULL);
    gst_object_unref(synth);
}

void SynthKeep::clear() {
    if (GstElement* synth = take()) {
        gst_element_set_state(synth, GST_STATE_NULL);
        gst_object_unref(synth);
    }
}
