// The research page: the research engine's state, economy and combat views,
// its controls and input, and the buttons that drive the native game window.
'use strict';

(function () {
  const session = window.ostvarSession;
  const $ = (id) => document.getElementById(id);
  const PUMP_MS = 100;
  const REFRESH_EVERY = 5;  // pumps between two refreshes of the views
  let running = false;
  let busy = false;
  let pumps = 0;

  function text(id, value) { $(id).textContent = value; }

  function status(id, words, kind) {
    const element = $(id);
    element.textContent = words;
    element.className = 'status' + (kind ? ' ' + kind : '');
  }

  function fill(tableId, rows, columns) {
    const body = $(tableId).tBodies[0];
    body.replaceChildren();
    if (rows.length === 0) {
      const cell = body.insertRow().insertCell();
      cell.colSpan = columns;
      cell.className = 'empty';
      cell.textContent = 'nenhum';
      return;
    }
    for (const values of rows) {
      const row = body.insertRow();
      for (const value of values) row.insertCell().textContent = String(value);
    }
  }

  function showState(state) {
    text('state-stage', state.stage + (state.stopped ? ' · parado: ' + state.stopped : ''));
    text('state-frame', state.frame + (state.running ? ' · jogando a ' + state.speed + 'x' : ' · pausado'));
    text('state-ticks', state.ticks + ' · contador ' + state.counter);
    text('state-digest', state.digest);
    text('state-input', state.input.pending + ' pendentes · ' + state.input.playerEvents + ' eventos · ' +
         state.input.orders + ' ordens');
    fill('players', state.players.map((p) => ['Jogador ' + p.player, p.units, p.structures, p.local ? 'local' : '']), 4);
  }

  function showEconomy(economy) {
    fill('economy', economy.players.map((p) => ['Jogador ' + p.player]
      .concat(p.stocks.map((s) => s.amount + ' (' + s.reserve + ')'))
      .concat([p.structureTotal + (p.structures.length ? ': ' +
        p.structures.map((s) => s.name + ' ×' + s.count).join(', ') : '')])), 5);
  }

  function showCombat(combat) {
    fill('combat', combat.groups.map((g) => [g.owner, g.typeName, g.stateName, g.count, g.hitPoints]), 5);
  }

  async function refresh() {
    const state = await session.engine('state');
    showState(state);
    showEconomy(await session.engine('economy'));
    showCombat(await session.engine('combat'));
    return state;
  }

  // One engine action from a button: its errors go to the log.
  function act(run) {
    return async () => {
      try {
        await run();
      } catch (e) {
        session.note(e.message);
        status('engine-status', 'motor: ' + e.message, 'bad');
      }
    };
  }

  async function pump() {
    if (!running || busy) return;
    busy = true;
    try {
      const pumped = await session.engine('pump', { limit: 30 });
      running = pumped.running;
      if (++pumps % REFRESH_EVERY === 0 || !running) await refresh();
    } catch (e) {
      running = false;
      session.note(e.message);
    } finally {
      busy = false;
    }
  }

  function coordinate(id) { return Number($(id).value) | 0; }

  async function native(operation) {
    try {
      const table = await session.playback(operation);
      status('native-status', 'jogo nativo: ' + (table.mission || 'aberto') +
             (table.native_running ? ' · jogando' : ' · pausado'), 'good');
    } catch (e) {
      status('native-status', 'jogo nativo: ' + e.message, 'bad');
      session.note(e.message);
    }
  }

  function wire() {
    $('engine-play').onclick = act(async () => {
      running = (await session.engine('play')).running;
    });
    $('engine-pause').onclick = act(async () => {
      running = false;
      await session.engine('pause');
      await refresh();
    });
    $('engine-step').onclick = act(async () => {
      await session.engine('step', { frames: Math.min(600, Math.max(1, coordinate('step-frames'))) });
      await refresh();
    });
    $('engine-speed').onchange = act(async () => {
      await session.engine('speed', { speed: Number($('engine-speed').value) });
    });
    $('engine-reset').onclick = act(async () => {
      running = false;
      await session.engine('reset');
      await refresh();
    });
    $('engine-select').onclick = act(async () => {
      const queued = await session.engine('select', { x: coordinate('select-x'), y: coordinate('select-y'),
        x1: coordinate('select-x1'), y1: coordinate('select-y1') });
      session.note('seleção na fila a partir do quadro ' + queued.dueFrame);
    });
    $('engine-order').onclick = act(async () => {
      const queued = await session.engine('order', { x: coordinate('order-x'), y: coordinate('order-y') });
      session.note('ordem na fila para o quadro ' + queued.dueFrame);
    });
    for (const operation of ['live-open', 'live-play', 'live-pause', 'live-step']) {
      $(operation).onclick = () => native(operation);
    }
    $('record').onclick = () => {
      const active = window.toggleRecording();
      $('record').classList.toggle('recording', active);
      $('record').textContent = active ? '● Gravando entrada' : 'Gravar entrada';
    };
    $('export').onclick = () => window.exportRecording();
    session.on('log', () => {
      $('log').textContent = window.smokeDiagnostics().log.join('\n');
      $('log').scrollTop = $('log').scrollHeight;
    });
    session.on('update', (update) => {
      if (update.recordedEvents !== undefined) text('recorded', update.recordedEvents + ' eventos');
      if (update.mission !== undefined) {
        status('native-status', 'jogo nativo: ' + update.mission + (update.native_running ? ' · jogando' : ' · pausado'),
               'good');
      }
    });
    setInterval(pump, PUMP_MS);
  }

  // The page's own checks of the research engine (runSmokeTests).
  function isDigest(value) { return typeof value === 'string' && /^[0-9a-f]{64}$/.test(value); }
  let first = null;
  session.addCheck('engineInit', async () => {
    const described = await session.engine('init');
    return typeof described.stage === 'string' && described.protocol === 1 && described.actions.length === 14;
  });
  session.addCheck('engineState', async () => {
    await session.engine('reset');
    first = await session.engine('state');
    return first.frame === 0 && isDigest(first.digest) && first.players.length === 4;
  });
  session.addCheck('engineStep', async () => {
    const stepped = await session.engine('step', { frames: 5 });
    return stepped.frame === first.frame + 5 && isDigest(stepped.digest) && stepped.digest !== first.digest;
  });
  session.addCheck('engineEconomy', async () => {
    const economy = await session.engine('economy');
    return economy.players.length === 4 && economy.players.every((p) => p.stocks.length === 3);
  });
  session.addCheck('engineCombat', async () => {
    const combat = await session.engine('combat');
    return Array.isArray(combat.groups) && Number.isInteger(combat.units) && combat.units > 0;
  });
  session.addCheck('engineInput', async () => {
    await session.engine('select', { x: 240, y: 240, x1: 470, y1: 470 });
    await session.engine('step', { frames: 4 });
    await session.engine('order', { x: 600, y: 300 });
    await session.engine('step', { frames: 10 });
    const state = await session.engine('state');
    const combat = await session.engine('combat');
    return state.input.pending === 0 && state.input.orders >= 2 && combat.groups.some((g) => g.stateName === 'Moving');
  });
  session.addCheck('engineRefusesBadFields', async () => {
    try {
      await session.engine('step', { frames: 0 });
      return false;
    } catch (e) {
      return /frames/.test(e.message);
    }
  });
  session.addCheck('engineReset', async () => {
    await session.engine('reset');
    const again = await session.engine('state');
    return again.frame === 0 && again.digest === first.digest;
  });
  // The native game window, driven through the application. In a self-check
  // run it opens in validation mode, which plays the start image and proofs
  // of a native data folder; without them the session stops at once ("Missing
  // S0") and the checks expect the answers of a stopped window.
  function expect(held, seen) {
    if (!held) throw new Error('visto: ' + JSON.stringify(seen).slice(0, 400));
    return true;
  }
  let nativeStopped = null;
  session.addCheck('nativeOpen', async () => {
    const opened = await session.playback('live-open');
    nativeStopped = opened.live_stop !== null;
    return expect(opened.mission === 'MONDE01.ETA' && opened.difficulty === 1 && typeof opened.phase === 'string' &&
      (!window.nativeSmoke?.enabled || opened.execution_mode === 'test'), opened);
  });
  session.addCheck('nativeStep', async () => {
    const stepped = await session.playback('live-step');
    return expect(stepped.native_running === false &&
      (nativeStopped ? stepped.live_stop !== null : stepped.phase_index >= 0 && stepped.live_stop === null), stepped);
  });
  session.addCheck('nativeInputFocus', async () => {
    const pressed = await session.playback('record-native-smoke', { stage: 'press' });
    return Number.isInteger(pressed.frame) && pressed.inputFocus.gameFirstResponder === true &&
      typeof pressed.recordingIndicator === 'string';
  });
  session.addCheck('nativeRead', async () => {
    try {
      const read = await session.playback('read', { address: '0x508F7C', size: 4 });
      return expect(!nativeStopped && /^[0-9a-f]{8}$/.test(read.read_hex), read);
    } catch (e) {
      // A stopped session has no proved memory image to read.
      return expect(nativeStopped && /^Leitura nativa recusada: /.test(e.message), e.message);
    }
  });
  session.addCheck('nativeReadBounds', async () => {
    try {
      await session.playback('read', { address: '0x497164', size: 257 });
      return false;
    } catch (e) {
      return e.message === 'Endereço ou tamanho de leitura nativa inválido.';
    }
  });
  session.addCheck('viewsShown', async () => {
    await refresh();
    return $('players').tBodies[0].rows.length === 4 && $('economy').tBodies[0].rows.length === 4 &&
      $('state-digest').textContent === first.digest;
  });

  wire();
  session.start('exercise').then(async (started) => {
    if (!started.worker) {
      status('engine-status', 'motor: ' + started.error, 'bad');
      return;
    }
    status('engine-status', 'motor: ' + started.described.stage + ' · interface ' + started.described.interface, 'good');
    try {
      await refresh();
    } catch (e) {
      session.note(e.message);
    }
  });
})();
