#pragma once

#include <QByteArray>

#include <mutex>
#include <thread>

typedef struct _GstElement GstElement;

// What the first file waits for on its way to the first sound, done on threads beside the
// pipeline while it is built and opened: the plugins it will load, the pad templates' caps
// that autoplugging parses, and for a MIDI file the synthesiser with its SoundFont loaded
// (tens of milliseconds), which the pipeline then takes instead of loading its own.
class Warmup {
public:
    explicit Warmup(const QByteArray& likelyFile);
    // Waits for the threads; a synthesiser not taken goes.
    ~Warmup();
    Warmup(const Warmup&) = delete;
    Warmup& operator=(const Warmup&) = delete;

    // The loaded synthesiser, once, waiting for its loading; null if none was made (the file
    // is not MIDI, or no SoundFont loads) or it was taken. The caller owns it.
    GstElement* takeSynth();

    // Makes autoplugging put a MIDI synthesiser slot (a bin) where FluidSynth would go; the
    // pipeline's owner fills it with fill() when it is added. Once a process.
    static void registerSynthSlot();
    static bool isSynthSlot(GstElement* element);
    // Puts `synth` (taken over; a new FluidSynth if null) into an empty slot.
    static void fill(GstElement* slot, GstElement* synth);

private:
    std::thread m_common;
    std::thread m_kind;
    std::mutex m_mutex;
    GstElement* m_synth = nullptr;
};
