#pragma once

#include <memory>

#include "platform/audio_source.h"
#include "platform/clock.h"

namespace qc::linux_desktop {

// The system's audio output as recorded from the sound server (PulseAudio, or
// PipeWire's pulse server, so any desktop that runs either): the default
// sink's monitor ("@DEFAULT_MONITOR@"), 48 kHz stereo float32 in ~10 ms
// pieces, handed to the sink on the source's own thread.
//
// Every piece is timed on the host clock from the stream's own sample
// position, anchored by the stream's first timing report (libpulse asks for it
// as the stream becomes ready, before any data comes) and again only after a
// discontinuity the server reports (suspension, a move to another device, a
// new connection). The server is reached in the background, within a time
// limit, and reached again whenever it went away or did not answer, until the
// source is destroyed. Create and destroy on one thread.
//
// The factory's first source starts listening when the factory is made, and
// the first startAudio takes it: a monitor hears nothing from before its
// stream flows, so the earlier it flows the more of the sound already playing
// reaches the file. Until taken, its pieces are dropped and its notices held
// for the sink. startAudio returns once the source has heard its first piece,
// a notice, or the server's word that the default sink plays nothing (idle or
// suspended), and after 0.5 s at the latest.
std::unique_ptr<platform::AudioSourceFactory> makePulseAudioSources(platform::HostClock& clock);

}  // namespace qc::linux_desktop
