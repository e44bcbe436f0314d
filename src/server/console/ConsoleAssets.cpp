#include "server/console/ConsoleAssets.hpp"

namespace skewer::backend::ConsoleAssets {

const char* const STYLE_CSS = R"CSS(
:root { --ink: #1b2447; --muted: #5b6483; --line: #d8dcea; --accent: #3a4e8c; --bad: #b3261e; --good: #1e7b34; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, "DejaVu Sans", sans-serif; color: var(--ink); background: #f4f5fa; }
header { background: var(--ink); color: #fff; padding: 0 24px; display: flex; align-items: center; gap: 24px; }
header .brand { font-weight: 700; padding: 14px 0; }
header nav { display: flex; gap: 4px; flex-wrap: wrap; }
header nav a { color: #dfe3f5; text-decoration: none; padding: 14px 10px; }
header nav a.active, header nav a:hover { color: #fff; background: var(--accent); }
header .who { margin-left: auto; display: flex; gap: 12px; align-items: center; font-size: 13px; }
main { padding: 24px; max-width: 1280px; }
h1 { font-size: 22px; margin: 0 0 16px; }
h2 { font-size: 17px; margin: 24px 0 8px; }
table { border-collapse: collapse; width: 100%; background: #fff; border: 1px solid var(--line); }
th, td { text-align: left; padding: 6px 10px; border-bottom: 1px solid var(--line); vertical-align: top; }
th { background: #eef0f7; font-weight: 600; font-size: 13px; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.num, td.nowrap { white-space: nowrap; }
form.inline { display: inline-flex; gap: 6px; align-items: center; margin: 2px 0; }
input[type=text], input[type=email], input[type=password], input[type=number], input[type=search] {
  padding: 5px 8px; border: 1px solid var(--line); border-radius: 4px; font: inherit; }
button { padding: 5px 12px; border: 0; border-radius: 4px; background: var(--accent); color: #fff; font: inherit; cursor: pointer; }
button.danger { background: var(--bad); }
.message { padding: 10px 14px; border-radius: 4px; margin-bottom: 16px; }
.message.ok { background: #e3f3e6; color: var(--good); }
.message.error { background: #fbe4e2; color: var(--bad); }
.cards { display: grid; grid-template-columns: repeat(auto-fit, minmax(180px, 1fr)); gap: 12px; margin-bottom: 16px; }
.card { background: #fff; border: 1px solid var(--line); border-radius: 6px; padding: 12px 16px; }
.card .value { font-size: 24px; font-weight: 700; }
.card .label { color: var(--muted); font-size: 13px; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(380px, 1fr)); gap: 12px; }
.chart { background: #fff; border: 1px solid var(--line); border-radius: 6px; padding: 12px; height: 260px; }
.status-pending { color: #8a5a00; font-weight: 600; }
.status-completed { color: var(--good); }
.status-failed { color: var(--bad); }
.login { max-width: 360px; margin: 80px auto; background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 24px; }
.login label { display: block; margin: 10px 0 4px; }
.login input { width: 100%; }
.login button { margin-top: 16px; width: 100%; }
.confirm { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 20px; max-width: 640px; }
.muted { color: var(--muted); }
img.icon { width: 48px; height: 48px; border-radius: 8px; }
pre { white-space: pre-wrap; word-break: break-word; margin: 0; font-size: 12px; }
.tabs { margin-bottom: 8px; }
)CSS";

// Draws each series of the dashboard's data (in the page, not fetched) with Chart.js; without
// the library the tables below the plots still show the numbers.
const char* const CONSOLE_JS = R"JS(
(function () {
  var source = document.getElementById('dashboard-data');
  if (!source || typeof Chart === 'undefined') return;
  var data = JSON.parse(source.textContent);
  var span = document.body.getAttribute('data-span') || 'hour';
  var series = data[span];
  var labels = series.startsMs.map(function (ms) {
    var d = new Date(ms);
    var p = function (n) { return (n < 10 ? '0' : '') + n; };
    return span === 'hour' ? p(d.getUTCDate()) + ' ' + p(d.getUTCHours()) + ':00' : d.getUTCFullYear() + '-' + p(d.getUTCMonth() + 1) + '-' + p(d.getUTCDate());
  });
  var plots = [
    ['chart-awards', 'Awards', ['awards'], 'bar'],
    ['chart-points', 'Points issued', ['pointsIssued'], 'bar'],
    ['chart-energy', 'Energy spent', ['energySpent'], 'bar'],
    ['chart-accounts', 'New accounts', ['newAccounts'], 'bar'],
    ['chart-cashouts', 'Cash-outs', ['cashoutsRequested', 'cashoutsCompleted', 'cashoutsFailed'], 'line'],
    ['chart-outstanding', 'Points outstanding', ['pointsOutstanding'], 'line']
  ];
  var names = { cashoutsRequested: 'requested', cashoutsCompleted: 'completed', cashoutsFailed: 'failed' };
  var colours = ['#3a4e8c', '#1e7b34', '#b3261e'];
  plots.forEach(function (plot) {
    var canvas = document.getElementById(plot[0]);
    if (!canvas) return;
    new Chart(canvas, {
      type: plot[3],
      data: {
        labels: labels,
        datasets: plot[2].map(function (key, i) {
          return { label: names[key] || plot[1], data: series[key], backgroundColor: colours[i], borderColor: colours[i], spanGaps: true };
        })
      },
      options: { animation: false, maintainAspectRatio: false, plugins: { title: { display: true, text: plot[1] }, legend: { display: plot[2].length > 1 } },
                 scales: { y: { beginAtZero: true } } }
    });
  });
  document.body.setAttribute('data-charts', 'drawn');
})();
)JS";

} // namespace skewer::backend::ConsoleAssets
