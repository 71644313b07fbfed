// The research page's side of the session, shared by index.html and
// playback.html: messages to the application (the DOM event "ostvar-engine"
// carrying the message as JSON text), requests answered by "id", the page
// functions the application calls (window.receive, syncRecordingIndicator,
// recordNativeInput, toggleRecording, exportRecording, runSmokeTests,
// smokeDiagnostics), the ready signal and the test-B plan. No network, no
// library.
'use strict';

(function () {
  const PROTOCOL = 1;
  const REQUEST_TIMEOUT_MS = 20000;
  const pending = new Map();
  const listeners = { update: [], engine: [], log: [] };
  let nextId = 1;
  let commit = null;
  let lastError = null;
  const log = [];

  function post(message) {
    document.dispatchEvent(new CustomEvent('ostvar-engine', { detail: JSON.stringify(message) }));
  }

  function note(text) {
    log.push(new Date().toISOString().slice(11, 19) + ' ' + text);
    if (log.length > 200) log.shift();
    listeners.log.forEach((f) => f(text));
  }

  // A message with an "id", answered through window.receive; the promise
  // gives the answer (an engine reply or the application's envelope).
  function request(message) {
    const id = 'p' + nextId++;
    const sent = Object.assign({}, message, { id: id });
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        reject(new Error('sem resposta para ' + (message.operation || message.action)));
      }, REQUEST_TIMEOUT_MS);
      pending.set(id, { resolve: resolve, timer: timer, message: sent });
      post(sent);
    });
  }

  // An engine action: its result, or an Error with the engine's text.
  async function engine(action, fields) {
    const reply = await request(Object.assign({ action: action }, fields || {}));
    if (!reply.ok) {
      lastError = reply.error;
      throw new Error(reply.error || 'falha sem texto');
    }
    return reply.result;
  }

  // A playback operation served by the application: its table, or an Error.
  async function playback(operation, fields) {
    const reply = await request(Object.assign({ action: 'playback', operation: operation }, fields || {}));
    if (reply.playback && typeof reply.playback.commit === 'string') commit = reply.playback.commit;
    if (!reply.ok) {
      lastError = reply.error;
      throw new Error(reply.error || 'falha sem texto');
    }
    if (reply.playback === undefined && reply.result !== undefined) return reply.result;  // answered by the engine
    return reply.playback;
  }

  window.receive = function (message) {
    if (message === null || typeof message !== 'object') return;
    if (message.id !== undefined && pending.has(message.id)) {
      const waiting = pending.get(message.id);
      pending.delete(message.id);
      clearTimeout(waiting.timer);
      if (message.playback && typeof message.playback.commit === 'string') commit = message.playback.commit;
      waiting.resolve(message);
      return;
    }
    if (message.nativeUpdate) {
      listeners.update.forEach((f) => f(message.playback || {}));
      return;
    }
    if (message.event) {
      note('motor: ' + message.event);
      listeners.engine.forEach((f) => f(message));
      return;
    }
    if (message.ok === false && message.error) {
      lastError = message.error;
      note('motor: ' + message.error);
    }
  };

  // --- Input recording of the native game window ---------------------------------------
  const recording = { active: false, events: [] };

  window.syncRecordingIndicator = function () {
    post({ action: 'recordingIndicator', active: recording.active });
    listeners.log.forEach((f) => f(''));
  };

  window.recordNativeInput = function (event) {
    if (!recording.active) return;
    recording.events.push(event);
    listeners.update.forEach((f) => f({ recordedEvents: recording.events.length }));
  };

  window.toggleRecording = function () {
    recording.active = !recording.active;
    if (recording.active) recording.events = [];
    note(recording.active ? 'gravação iniciada' : 'gravação encerrada (' + recording.events.length + ' eventos)');
    window.syncRecordingIndicator();
    return recording.active;
  };

  window.exportRecording = async function () {
    const content = { version: 1, commit: commit, stage: 'MONDE01.ETA', events: recording.events.slice() };
    try {
      const saved = await request({ action: 'saveInput', content: content, script: false });
      if (!saved.ok) throw new Error(saved.error);
      note(saved.playback.saved ? 'entrada exportada: ' + saved.playback.path : 'exportação cancelada');
      return saved.playback;
    } catch (e) {
      note('exportação falhou: ' + e.message);
      return { saved: false, error: e.message };
    }
  };

  // --- The page's self-check --------------------------------------------------------------
  const checks = [];  // [name, async function] in order, each giving true or false

  function addCheck(name, run) {
    checks.push([name, run]);
  }

  window.smokeDiagnostics = function () {
    return {
      lastError: lastError,
      pendingRequests: Array.from(pending.values()).map((p) => p.message.operation || p.message.action),
      log: log.slice(-40),
      commit: commit,
    };
  };

  window.runSmokeTests = async function () {
    const started = Date.now();
    const results = {};
    const failures = {};
    for (const [name, run] of checks) {
      post({ action: 'smokeProgress', check: name, done: Object.keys(results).length, total: checks.length });
      try {
        results[name] = (await run()) === true;
      } catch (e) {
        results[name] = false;
        failures[name] = String(e && e.message ? e.message : e);
      }
    }
    const passed = Object.values(results).filter((v) => v).length;
    return {
      passed: passed === checks.length && checks.length > 0,
      checks: results,
      checksPassed: passed,
      checksTotal: checks.length,
      failures: failures,
      page: document.body.dataset.page,
      pageSeconds: (Date.now() - started) / 1000,
      diagnostics: window.smokeDiagnostics(),
    };
  };

  // The checks every page has.
  const PAGE_FUNCTIONS = ['receive', 'runSmokeTests', 'smokeDiagnostics', 'syncRecordingIndicator',
    'recordNativeInput', 'toggleRecording', 'exportRecording'];
  addCheck('pageFunctions', async () => PAGE_FUNCTIONS.every((name) => typeof window[name] === 'function'));
  addCheck('commitKnown', async () => {
    await playback('record-barrier');
    return typeof commit === 'string' && commit.length > 0;
  });

  // --- The test-B plan ------------------------------------------------------------------
  // A plan (window.nativeTestB, given on the command line) is {"steps": [...]},
  // each step one of
  //   {"open": true}                  the native game window opened ("live-open")
  //   {"live": "live-play"}           a command of the native game window ("live-" and its name)
  //   {"gesture": {...}}              a click, key or modifier change ("test-b-gesture")
  //   {"barrier": true}               the frame at which queued input takes effect
  //   {"engine": {"action": ...}}     a request to the research engine
  //   {"export": true}                the recorded input exported ("saveInput")
  // followed in order; the result, one entry a step, goes back with
  // "test-b-result", and the application writes it and quits.
  async function followPlan(plan) {
    const steps = plan !== null && typeof plan === 'object' && Array.isArray(plan.steps) ? plan.steps : [];
    const results = [];
    for (const step of steps) {
      const result = { step: step };
      try {
        if (step === null || typeof step !== 'object') throw new Error('passo que não é um objeto');
        if (step.open) result.answer = await playback('live-open');
        else if (typeof step.live === 'string' && step.live.startsWith('live-')) result.answer = await playback(step.live);
        else if (step.gesture) result.answer = await playback('test-b-gesture', { gesture: step.gesture });
        else if (step.barrier) result.answer = await playback('record-barrier');
        else if (step.engine && typeof step.engine.action === 'string') {
          const fields = Object.assign({}, step.engine);
          delete fields.action;
          result.answer = await engine(step.engine.action, fields);
        } else if (step.export) {
          result.answer = await window.exportRecording();
          if (!result.answer.saved) throw new Error(result.answer.error || 'entrada não exportada');
        } else throw new Error('passo desconhecido');
        result.ok = true;
      } catch (e) {
        result.ok = false;
        result.error = e.message;
      }
      results.push(result);
      note('plano: ' + results.length + ' de ' + steps.length + ' passos');
    }
    post({ action: 'playback', operation: 'test-b-result',
      result: { passed: steps.length > 0 && results.every((r) => r.ok), steps: results,
        page: document.body.dataset.page } });
  }

  // --- Readiness ------------------------------------------------------------------------
  // The engine answers "init" and the application has said its commit; then,
  // in a self-check run, the page says it is ready.
  async function start(mode) {
    const smoke = window.nativeSmoke && window.nativeSmoke.enabled === true;
    let worker = false;
    let described = null;
    try {
      await playback('record-barrier');
      described = await engine('init');
      worker = true;
    } catch (e) {
      note('início: ' + e.message);
      if (smoke) post({ action: 'appInitializationFailed', error: e.message });
      if (window.nativeTestB !== undefined) followPlan(window.nativeTestB);
      return { worker: false, error: e.message };
    }
    if (smoke) {
      const delay = Number(window.nativeSmoke.readyDelayMs) || 0;
      if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      post({ action: 'appReady', protocol: PROTOCOL, mode: mode, worker: worker, assets: true, commit: commit || '' });
    }
    if (window.nativeTestB !== undefined) followPlan(window.nativeTestB);
    return { worker: worker, described: described };
  }

  window.ostvarSession = {
    post: post,
    request: request,
    engine: engine,
    playback: playback,
    start: start,
    addCheck: addCheck,
    recording: recording,
    note: note,
    on: (kind, f) => listeners[kind].push(f),
    commit: () => commit,
  };
})();
