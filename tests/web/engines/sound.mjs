// A private PulseAudio server with one null sink, for the browsers that play only through
// a sound server (Firefox's audio context stays suspended without one; WebKitGTK plays
// through GStreamer's pulsesink). Its folder, socket and runtime folder are the test's own;
// what the browsers play is recorded from the sink's monitor.

import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import path from 'node:path';

import {lineFrom, privateFolder, startProgram} from './processes.mjs';
import {eventually} from './wait.mjs';

export const kSoundRate_hz = 48000;
const kSink = 'kavra_test';

export async function startSoundServer() {
  const {folder, remove} = privateFolder('pulse');
  const runtime = path.join(folder, 'runtime');
  const socket = path.join(folder, 'pulse.socket');
  // What a client of this server needs, browsers included.
  const environment = {PULSE_SERVER: `unix:${socket}`, PULSE_RUNTIME_PATH: runtime};
  const serverEnvironment = {...process.env, ...environment, HOME: folder,
                             XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: folder};
  spawnSync('mkdir', ['-m', '0700', runtime]);
  // It never exits idle and takes anonymous clients on its private socket only.
  const server = startProgram('pulseaudio', [
    '--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no', '--log-level=info',
    '--log-target=stderr',
    `--load=module-null-sink sink_name=${kSink} rate=${kSoundRate_hz} channels=1`,
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
  ], {env: serverEnvironment});
  const clients = [];
  const monitor = (file) => {
    const client = startProgram('parec', [`--device=${kSink}.monitor`, '--format=s16le',
                                          `--rate=${kSoundRate_hz}`, '--channels=1',
                                          '--latency-msec=20', file],
                                {env: serverEnvironment});
    clients.push(client);
    return client;
  };
  const stop = async () => {
    for (const client of clients) await client.stop();
    await server.stop();
    remove();
  };
  try {
    await lineFrom(server.child, server.child.stderr, (line) => line.includes('startup complete'),
                   'PulseAudio');
    // An idle null sink sleeps for up to two seconds and a stream that comes meanwhile waits
    // for it; a client of its own keeps it awake, so the page's stream starts at once.
    monitor('/dev/null');
  } catch (error) {
    const log = server.stderr();
    await stop();
    throw new Error(`${error.message}\n${log}`);
  }
  return {
    environment,
    // Records the sink's monitor from when the recorder has its first bytes: `samples()`
    // reads what it has so far, as numbers from -1 to 1, and `stop()` ends it.
    async record() {
      const file = path.join(folder, `monitor-${clients.length}.raw`);
      const recorder = monitor(file);
      const samples = () => {
        let bytes;
        try {
          bytes = readFileSync(file);
        } catch {
          return new Float32Array(0);
        }
        const values = new Float32Array(bytes.length >> 1);
        for (let i = 0; i < values.length; ++i) values[i] = bytes.readInt16LE(i * 2) / 32768;
        return values;
      };
      await eventually(() => {
        if (recorder.child.exitCode !== null) throw new Error(`parec ended\n${recorder.stderr()}`);
        return samples().length > 0;
      }, 'the monitor\'s first samples');
      return {samples, stop: () => recorder.stop()};
    },
    stop,
  };
}
