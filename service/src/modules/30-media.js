'use strict';
// Media server: publishers offer, viewers answer; RTP of a live's publisher is relayed to its viewers.
// werift is an independent WebRTC implementation, so the client's peers are proven against a peer we did not write.
const dgram = require('dgram');
const crypto = require('crypto');
const { spawn } = require('child_process');
const {
  RTCPeerConnection, RTCDtlsTransport, MediaStreamTrack, RtpPacket, useVP8, useH264, useOPUS,
} = require('werift');

const LOOP = '127.0.0.1';

// ZOMLY_MEDIA_TRACE=1: when each step of a viewer's start happens, on stderr (monotonic ms, as the client's).
const TRACING = process.env.ZOMLY_MEDIA_TRACE === '1';
const trace = TRACING ? (...args) => console.error(`[sfu ${process.hrtime.bigint() / 1000000n}]`, ...args) : () => {};

// Whether a VP8 RTP payload starts a key frame.
function vp8Key(payload) {
  if (!payload || payload.length < 2) return false;
  let i = 1;
  if (payload[0] & 0x80) {
    const x = payload[1];
    i = 2;
    if (x & 0x80) i += (payload[i] & 0x80) ? 2 : 1;
    if (x & 0x40) i += 1;
    if (x & 0x30) i += 1;
  }
  return (payload[0] & 0x10) !== 0 && (payload[0] & 0x07) === 0 && i < payload.length && (payload[i] & 0x01) === 0;
}

// A viewer's offer carries only the codec its publisher sends, so that relayed packets mean what they say.
function peerConfig(videoCodec) {
  return {
    iceServers: [],
    iceUseIpv6: false,
    iceUseTcp: false,
    iceInterfaceAddresses: { udp4: LOOP },
    iceAdditionalHostAddresses: [LOOP],
    codecs: {
      audio: [useOPUS()],
      video: videoCodec === 'H264' ? [useH264()] : videoCodec === 'VP8' ? [useVP8()] : [useVP8(), useH264()],
    },
  };
}

// werift advertises every interface; the client on loopback needs only ours.
function loopbackOnly(sdp) {
  return sdp
    .split(/\r?\n/)
    .filter((l) => !l.startsWith('a=candidate:') || l.includes(` ${LOOP} `))
    .join('\r\n');
}

// Waits for ICE gathering so the SDP handed out is complete (no trickle).
async function complete(pc) {
  if (pc.iceGatheringState !== 'complete') {
    await new Promise((resolve) => {
      const sub = pc.iceGatheringStateChange.subscribe((s) => {
        if (s === 'complete') { sub.unSubscribe(); resolve(); }
      });
      setTimeout(resolve, 3000);
    });
  }
  return loopbackOnly(pc.localDescription.sdp);
}

exports.register = (ctx) => {
  const { app } = ctx;
  // The server's DTLS certificate is made once for all its peers: make it now, not in the first publish.
  RTCDtlsTransport.SetupCertificate().catch(() => {});
  // liveId -> room {publisher, guests: Map<userId, publisher>, viewers: Set, counted, previews: Map}
  const rooms = new Map();
  const config = { ghost: true, iceServers: [] };
  let demoProcs = [];

  const room = (id) => {
    let r = rooms.get(id);
    if (!r) {
      r = { id, publisher: null, guests: new Map(), viewers: new Set(), counted: 0, previews: new Map(), tokens: new Map(), demo: null };
      rooms.set(id, r);
    }
    return r;
  };

  const liveId = (req) => String(req.params.id);

  // One source per live (or guest seat): the latest publisher, its tracks and the viewers fed from it.
  const newSource = () => ({ pc: null, tracks: { audio: null, video: null }, video: null, sinks: new Set(), bytes: 0, packets: 0, keyframe: null });

  const requestKeyframe = (src, why) => { trace('PLI to publisher', why, !!(src && src.keyframe)); if (src && src.keyframe) src.keyframe(); };

  function feed(src, kind, rtp) {
    src.packets++;
    src.byKind = src.byKind || {};
    src.byKind[kind] = (src.byKind[kind] || 0) + 1;
    src.bytes += rtp.payload.length;
    const key = TRACING && kind === 'video' && src.videoCodec !== 'H264' && vp8Key(rtp.payload);
    if (key) trace('key frame from publisher', rtp.header.sequenceNumber);
    for (const sink of src.sinks) {
      const t = sink.tracks[kind];
      if (TRACING && t && kind === 'video' && !sink.tracedFirst) { sink.tracedFirst = true; trace('first video to viewer', sink.token, rtp.header.sequenceNumber); }
      if (key && t) trace('key frame to viewer', sink.token);
      if (t) t.writeRtp(rtp);
    }
  }

  async function publish(req, res, key) {
    const body = req.json || {};
    if (typeof body.sdp !== 'string' || !body.sdp.includes('v=0')) {
      return res.status(400).json({ $error: { msg: 'SDP inválido.' } });
    }
    const r = room(liveId(req));
    let src = key ? r.guests.get(key) : r.publisher;
    if (!src) {
      src = newSource();
      if (key) r.guests.set(key, src); else r.publisher = src;
    }
    if (src.pc) src.pc.close().catch(() => {});
    if (src.demo) { src.demo.stop(); src.demo = null; }
    const pc = new RTCPeerConnection(peerConfig());
    src.pc = pc;
    src.videoCodec = /H264/i.test(body.sdp) && !/VP8/i.test(body.sdp) ? 'H264' : 'VP8';
    const seen = new Set();
    const onTransceiver = (tr) => {
      if (seen.has(tr)) return;
      seen.add(tr);
      tr.onTrack.subscribe((track) => {
        if (src.pc !== pc) return;
        track.onReceiveRtp.subscribe((rtp) => { if (src.pc === pc) feed(src, track.kind, rtp); });
        if (track.kind === 'video') {
          src.keyframe = () => {
            if (src.pc === pc && track.ssrc) tr.receiver.sendRtcpPLI(track.ssrc).catch(() => {});
          };
          // Viewers that were already waiting need a key frame from this publisher.
          setTimeout(() => requestKeyframe(src, 'publisher track'), 200);
        }
      });
    };
    pc.onTransceiverAdded.subscribe(onTransceiver);
    pc.onRemoteTransceiverAdded.subscribe(onTransceiver);
    pc.connectionStateChange.subscribe((s) => { trace('publisher', s); ctx.log('publisher', r.id, key || '', s); });
    try {
      await pc.setRemoteDescription({ type: 'offer', sdp: body.sdp });
      await pc.setLocalDescription(await pc.createAnswer());
      res.json({ answer: await complete(pc) });
      // A guest's new stream: the stage record says so with a new "rev", and viewers connect to it afresh.
      if (key) for (const f of ctx.onGuestPublished || []) f(liveId(req), key);
    } catch (e) {
      ctx.log('publish failed', e && e.message);
      pc.close().catch(() => {});
      if (src.pc === pc) src.pc = null;
      res.status(400).json({ $error: { msg: 'Não deu para publicar.' } });
    }
  }

  async function watch(src, extra, res, r) {
    if (!src) src = newSource();
    const pc = new RTCPeerConnection(peerConfig(src.videoCodec || 'VP8'));
    const audio = new MediaStreamTrack({ kind: 'audio' });
    const video = new MediaStreamTrack({ kind: 'video' });
    const sink = { pc, tracks: { audio, video } };
    pc.addTransceiver(audio, { direction: 'sendonly' });
    const vt = pc.addTransceiver(video, { direction: 'sendonly' });
    // Key frame on join, and a viewer's FIR becomes a PLI (werift drops FIR).
    vt.sender.onRtcp.subscribe((p) => {
      if (p && p.type === 206) trace('viewer feedback', p.feedback && p.feedback.count);
      if (p && p.type === 206 && p.feedback && (p.feedback.count === 1 || p.feedback.count === 4)) requestKeyframe(src, 'viewer asked');
    });
    if (TRACING) pc.iceConnectionStateChange.subscribe((s) => trace('viewer ice', s));
    pc.connectionStateChange.subscribe((s) => {
      trace('viewer', s);
      if (s === 'connected') {
        src.sinks.add(sink);
        requestKeyframe(src, 'viewer connected');
      } else if (s === 'closed' || s === 'failed') {
        src.sinks.delete(sink);
      }
    });
    r.viewers.add(sink);
    try {
      await pc.setLocalDescription(await pc.createOffer());
      // werift takes DTLS only once its own ICE is connected and drops what comes before: a viewer that
      // speaks first loses its hello and waits a second for the resend. Offered as active, the viewer
      // listens and werift speaks once it is ready.
      const offer = (await complete(pc)).replace(/a=setup:actpass/g, 'a=setup:active');
      sink.token = crypto.randomBytes(12).toString('hex');
      r.tokens.set(sink.token, sink);
      res.json({ iceServers: config.iceServers, offer, ...extra(sink) });
    } catch (e) {
      pc.close().catch(() => {});
      r.viewers.delete(sink);
      res.status(400).json({ $error: { msg: 'Não deu para assistir.' } });
    }
    return sink;
  }

  app.post('/live/:id/publish', (req, res) => publish(req, res, null));
  app.post('/live/:id/guests/publish', (req, res) => {
    // The guest is the member of the request, so that viewers find the stream under the guest's id.
    const member = ctx.userByToken ? ctx.userByToken(req.get('security-token')) : undefined;
    const who = String((member && member.id) ?? req.headers['x-user-id'] ?? req.json?.userId ?? 'guest');
    return publish(req, res, who);
  });

  // A live the service knows: a seeded or started one, or a room someone publishes to (media tests).
  const known = (id) => {
    const lives = ctx.state && ctx.state.lives;
    if (Array.isArray(lives) && lives.some((l) => l && String(l.id) === id)) return true;
    const r = rooms.get(id);
    return !!(r && r.publisher && r.publisher.pc);
  };

  app.post('/live/:id/watch', async (req, res) => {
    if (!known(liveId(req))) return ctx.fail(res, 404, 'Esta live não existe mais.');
    const r = room(liveId(req));
    const body = req.json || {};
    const ghost = body.ghost === true;
    const preview = !ghost && body.preview === true;
    if (!r.publisher) r.publisher = newSource();
    await watch(r.publisher, (sink) => {
      if (ghost && !config.ghost) return {};
      if (ghost || preview) {
        r.previews.set(sink.token, sink);
        return ghost ? { ghost: true, preview: sink.token } : { preview: sink.token };
      }
      r.counted++;
      return {};
    }, res, r);
  });

  app.post('/live/:id/answer', async (req, res) => {
    const r = room(liveId(req));
    const body = req.json || {};
    if (typeof body.sdp !== 'string') return res.status(400).json({ $error: { msg: 'SDP inválido.' } });
    // The newest viewer without an answer takes it; a preview token names its viewer exactly.
    let sink = typeof body.preview === 'string' ? r.previews.get(body.preview) : null;
    if (!sink) sink = [...r.viewers].reverse().find((s) => !s.answered);
    if (!sink) return res.status(404).json({ $error: { msg: 'Conexão não encontrada.' } });
    sink.answered = true;
    try {
      await sink.pc.setRemoteDescription({ type: 'answer', sdp: body.sdp });
      res.json({});
    } catch (e) {
      res.status(400).json({ $error: { msg: 'SDP inválido.' } });
    }
  });

  app.post('/live/:id/guests/:guestId/watch', async (req, res) => {
    if (!known(liveId(req))) return ctx.fail(res, 404, 'Esta live não existe mais.');
    const r = room(liveId(req));
    const gid = String(req.params.guestId);
    if (!r.guests.has(gid)) r.guests.set(gid, newSource());
    await watch(r.guests.get(gid), (sink) => ({ token: sink.token }), res, r);
  });

  app.post('/live/:id/guests/:guestId/answer', async (req, res) => {
    const r = room(liveId(req));
    const body = req.json || {};
    const sink = r.tokens.get(String(body.token));
    if (!sink || typeof body.sdp !== 'string') return res.status(400).json({ $error: { msg: 'Conexão não encontrada.' } });
    try {
      await sink.pc.setRemoteDescription({ type: 'answer', sdp: body.sdp });
      res.json({});
    } catch (e) {
      res.status(400).json({ $error: { msg: 'SDP inválido.' } });
    }
  });

  app.post('/live/:id/enter', (req, res) => {
    const r = room(liveId(req));
    const token = (req.json || {}).preview;
    if (typeof token === 'string' && r.previews.delete(token)) r.counted++;
    res.json({});
  });

  app.post('/live/:id/leave', (req, res) => {
    const r = room(liveId(req));
    if (r.counted > 0) r.counted--;
    res.json({});
  });

  // Demo lives: a GStreamer process sends a test picture and tone as RTP to a local UDP port,
  // which feeds the live's source as if a publisher were connected.
  // `tone` {volume, freq} overrides the sine's loudness and pitch (speaking tests send tones above and
  // below the speaking threshold).
  function startDemo(id, guestId, tone = {}) {
    const r = room(id);
    if (!guestId && !r.publisher) r.publisher = newSource();
    if (guestId && !r.guests.has(guestId)) r.guests.set(guestId, newSource());
    const src = guestId ? r.guests.get(guestId) : r.publisher;
    if (src.demo) return;
    const sock = dgram.createSocket('udp4');
    sock.on('message', (msg) => {
      try {
        const rtp = RtpPacket.deSerialize(msg);
        feed(src, rtp.header.payloadType === 111 ? 'audio' : 'video', rtp);
      } catch { /* not RTP */ }
    });
    sock.bind(0, LOOP, () => {
      const port = sock.address().port;
      const pipeline = [
        // A guest's picture: dimmer bars moving the other way, told apart from the host's at a glance, sent
        // as a guest at the "small" tier the stage record gives it sends (a quarter of 720x1280, 15 fps, 120 kbit/s).
        ...(guestId
          ? ['videotestsrc', 'is-live=true', 'pattern=smpte75', 'horizontal-speed=-3', '!', 'video/x-raw,width=180,height=320,framerate=15/1', '!']
          : ['videotestsrc', 'is-live=true', 'pattern=smpte', 'horizontal-speed=4', '!', 'video/x-raw,width=720,height=1280,framerate=30/1', '!']),
        'vp8enc', 'deadline=1', 'threads=1', `target-bitrate=${guestId ? 120000 : 1200000}`, 'keyframe-max-dist=30', '!',
        'rtpvp8pay', 'pt=96', 'mtu=1200', '!', 'udpsink', `host=${LOOP}`, `port=${port}`,
        'audiotestsrc', 'is-live=true', 'wave=sine', `freq=${num(tone.freq, 20, 20000) ?? (guestId ? 660 : 440)}`,
        `volume=${num(tone.volume, 0, 1) ?? (guestId ? 0.12 : 0.2)}`, '!', 'audioconvert', '!', 'audioresample', '!',
        'opusenc', '!', 'rtpopuspay', 'pt=111', '!', 'udpsink', `host=${LOOP}`, `port=${port}`,
      ];
      const proc = spawn('gst-launch-1.0', ['-q', ...pipeline], { stdio: 'ignore' });
      proc.on('error', (e) => ctx.log('demo publisher', id, e.message));
      demoProcs.push(proc);
      src.demo = {
        stop: () => { try { proc.kill(); } catch { /* gone */ } sock.close(); demoProcs = demoProcs.filter((p) => p !== proc); },
      };
    });
  }

  const num = (v, lo, hi) => (typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi ? v : undefined);

  // Demo guests of the stage module publish through these.
  ctx.startDemoGuest = (id, guestId) => startDemo(String(id), String(guestId));
  ctx.stopDemoGuest = (id, guestId) => {
    const r = rooms.get(String(id));
    const src = r && r.guests.get(String(guestId));
    if (src && src.demo) { src.demo.stop(); src.demo = null; }
  };

  const stopAll = () => {
    for (const r of rooms.values()) {
      for (const src of [r.publisher, ...r.guests.values()]) {
        if (!src) continue;
        if (src.demo) src.demo.stop();
        if (src.pc) src.pc.close().catch(() => {});
      }
      for (const s of r.viewers) s.pc.close().catch(() => {});
    }
    rooms.clear();
  };

  // Test control: room counters, ghost refusal, killing every peer, demo publishers.
  if (ctx.opts.control) {
    const router = require('express').Router();
    router.get('/rooms/:id', (req, res) => {
      const r = rooms.get(String(req.params.id));
      if (!r) return res.json({ exists: false });
      const src = r.publisher || newSource();
      res.json({
        exists: true,
        counted: r.counted,
        viewers: r.viewers.size,
        connectedViewers: src.sinks.size,
        publisherState: src.pc ? src.pc.connectionState : 'none',
        publisherSdp: src.pc && src.pc.remoteDescription ? src.pc.remoteDescription.sdp : '',
        bytes: src.bytes,
        packets: src.packets,
        videoCodec: src.videoCodec || '',
        packetsByKind: src.byKind || {},
        sinks: [...src.sinks].map((k) => k.pc.getTransceivers().map((t) => `${t.kind}:${t.sender.codec && t.sender.codec.mimeType}:${t.currentDirection}`).join(',')),
      });
    });
    router.post('/config', (req, res) => {
      const b = req.json || {};
      if (typeof b.ghost === 'boolean') config.ghost = b.ghost;
      if (Array.isArray(b.iceServers)) config.iceServers = b.iceServers;
      res.json({ ok: true });
    });
    router.post('/kill', (_req, res) => { stopAll(); res.json({ ok: true }); });
    router.post('/demo/:id', (req, res) => { startDemo(String(req.params.id), undefined, req.json || {}); res.json({ ok: true }); });
    router.post('/demo/:id/guests/:guestId', (req, res) => {
      startDemo(String(req.params.id), String(req.params.guestId), req.json || {});
      res.json({ ok: true });
    });
    // Cuts the publishing peer of a live, or of one guest of it ({liveId, guestId}): its viewers lose the
    // picture and the publisher sees its connection fail.
    router.post('/cut', (req, res) => {
      const b = req.json || {};
      const r = rooms.get(String(b.liveId));
      const src = r && (b.guestId !== undefined ? r.guests.get(String(b.guestId)) : r.publisher);
      if (!src || !src.pc) return res.json({ ok: false });
      if (src.demo) { src.demo.stop(); src.demo = null; }
      src.pc.close().catch(() => {});
      src.pc = null;
      res.json({ ok: true });
    });
    ctx.app.use('/__control/media', router);
  }
  ctx.onReset.push(() => { stopAll(); config.ghost = true; config.iceServers = []; });

  // Seeded lives that are on air publish a test picture and tone when the service runs for a person.
  if (ctx.demo) {
    const lives = ctx.state && (ctx.state.lives || ctx.state.live);
    const rows = Array.isArray(lives) ? lives : (lives && Array.isArray(lives.rows) ? lives.rows : []);
    for (const l of rows) {
      if (l && l.id !== undefined && l.status !== 'ENDED') startDemo(String(l.id));
    }
  }
  // The demo publishers must not outlive the service, however it is stopped.
  const killDemos = () => { for (const p of demoProcs) { try { p.kill('SIGKILL'); } catch { /* gone */ } } };
  // A signal ends the process without 'exit' handlers unless it is caught: caught always, since a test may
  // start demo publishers through the control API after this point.
  process.on('exit', killDemos);
  for (const sig of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.once(sig, () => { killDemos(); process.exit(0); });
};
