// The direct-play page: the native game window's status as the application
// forwards it, its controls, input recording and export.
'use strict';

(function () {
  const session = window.ostvarSession;
  const $ = (id) => document.getElementById(id);

  function text(id, value) { $(id).textContent = value; }

  function show(table) {
    if (table.mission !== undefined) text('mission', table.mission);
    const metrics = table.native_metrics || {};
    if (metrics.frames !== undefined) text('frames', String(metrics.frames));
    if (metrics.gameSpeed !== undefined) text('speed', metrics.gameSpeed);
    if (table.live_stop !== undefined) text('stop', table.live_stop ? (table.live_stop.detail || 'sim') : 'não');
    if (table.native_running !== undefined) {
      const element = $('native-status');
      element.textContent = table.native_running ? 'jogando' : 'pausado';
      element.className = 'status good';
    }
    if (table.recordedEvents !== undefined) text('recorded', table.recordedEvents + ' eventos');
  }

  async function native(operation) {
    try {
      show(await session.playback(operation));
    } catch (e) {
      const element = $('native-status');
      element.textContent = e.message;
      element.className = 'status bad';
      session.note(e.message);
    }
  }

  for (const operation of ['live-open', 'live-play', 'live-pause', 'live-step']) {
    $(operation).onclick = () => native(operation);
  }
  $('record').onclick = () => {
    const active = window.toggleRecording();
    $('record').classList.toggle('recording', active);
    $('record').textContent = active ? '● Gravando entrada' : 'Gravar entrada';
  };
  $('export').onclick = () => window.exportRecording();
  session.on('update', show);
  session.on('log', () => {
    $('log').textContent = window.smokeDiagnostics().log.join('\n');
  });

  session.addCheck('engineInit', async () => (await session.engine('init')).protocol === 1);
  session.addCheck('engineFrame', async () => {
    const frame = await session.engine('playback', { operation: 'frame' });
    return Number.isInteger(frame.frame) && /^[0-9a-f]{64}$/.test(frame.digest);
  });

  session.start('inspection').then((started) => {
    const element = $('engine-status');
    element.textContent = started.worker ? 'motor: ' + started.described.stage : 'motor: ' + started.error;
    element.className = 'status ' + (started.worker ? 'good' : 'bad');
  });
})();
