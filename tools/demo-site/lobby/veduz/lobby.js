"use strict";

// The client's bridge functions exist only inside the client; in a plain browser the lobby still
// shows, without the settings that need them.
const bridge = (name) => typeof window[name] === "function";

function command(action, argument) {
  if (!bridge("starterAction"))
    return undefined;
  return argument === undefined ? window.starterAction({ action })
                                : window.starterAction({ action, argument });
}

function load(key) {
  return bridge("loaddata") ? window.loaddata(key) : "";
}

function save(key, value) {
  if (bridge("savedata"))
    window.savedata(key, value);
}

// Writes only a change: the figures polled every few seconds repaint nothing when they stay.
function text(id, value) {
  const element = document.getElementById(id);
  if (element.textContent !== value)
    element.textContent = value;
}

// --- games --------------------------------------------------------------------------------------

const site = window.kelvoDemo || { portalHost: "", games: [] };
const gameNotes = ["即时战略", "角色扮演", "策略", "仙侠", "国战", "冒险"];
const gameColours = ["#3b6fd8", "#c2412f", "#b7862a", "#2f9a7a", "#7a3bc8", "#d8507a"];

site.games.forEach((name, index) => {
  const tile = document.createElement("div");
  tile.className = "game";
  tile.id = "game-" + index;
  tile.innerHTML = '<div class="art"></div><div class="info"><span class="name"></span>' +
                   '<span class="note"></span><button class="play">开始游戏</button></div>';
  tile.querySelector(".art").textContent = name.charAt(0);
  tile.querySelector(".art").style.background =
      "linear-gradient(135deg, " + gameColours[index % gameColours.length] + ", #1c2c48)";
  tile.querySelector(".name").textContent = name;
  tile.querySelector(".note").textContent = gameNotes[index % gameNotes.length];
  // A game is a popup to the portal; the client opens it in a game window.
  tile.addEventListener("click", () => {
    if (site.portalHost)
      window.open("https://" + site.portalHost + "/game/" + index, "_blank");
  });
  document.getElementById("games").appendChild(tile);
});

// --- lobby login --------------------------------------------------------------------------------

function showAccount(account) {
  text("lobby-user", account ? "已登录：" + account : "未登录");
  text("lobby-login-open", account ? "切换账号" : "登录");
}

function opengame_login() {
  document.getElementById("login-mask").classList.add("open");
  document.getElementById("loginname2").focus();
}

function closeLogin() {
  document.getElementById("login-mask").classList.remove("open");
}

// The site's own login: {ok, message}.
async function lobbyLogin(account, password) {
  try {
    const response = await fetch("/api/lobby-login", {
      method: "POST", body: new URLSearchParams({ account, password }), credentials: "same-origin"
    });
    const answer = await response.json();
    return answer && typeof answer === "object" ? answer : { ok: false };
  } catch (error) {
    return { ok: false, message: "网络错误，请重试" };
  }
}

async function login_submit2() {
  const account = document.getElementById("loginname2").value.trim();
  const password = document.getElementById("loginpassword2").value;
  const autoLogin = document.getElementById("autologin2").checked;
  if (!account) {
    text("login-error2", "请输入账号");
    return;
  }
  const answer = await lobbyLogin(account, password);
  if (!answer.ok) {
    text("login-error2", answer.message || "登录失败，请重试");
    return;
  }
  // The client keeps the lobby's account as the primary account of its game windows.
  command("setprimaryaccount", { account, password, auto_login: autoLogin });
  text("login-error2", "");
  closeLogin();
  showAccount(account);
}

document.getElementById("loginpassword2").addEventListener("keydown", (event) => {
  if (event.key === "Enter")
    login_submit2();
});

// The client's primary account: {"auto_login", "id", "password", "username"}, or null.
function primaryAccount() {
  if (!bridge("getprimaryaccount"))
    return null;
  try {
    const primary = JSON.parse(window.getprimaryaccount());
    if (primary && typeof primary === "object" && typeof primary.username === "string" &&
        primary.username)
      return primary;
  } catch (error) {
    // An answer that does not read counts as no account.
  }
  return null;
}

// The client starts with no primary account for its game windows; the lobby logs its user in
// again, as on the last start, and tells the client, so that games open with that account. An
// account kept without auto-login only fills the login box.
async function loginAgain() {
  const primary = primaryAccount();
  if (!primary)
    return;
  const password = typeof primary.password === "string" ? primary.password : "";
  document.getElementById("loginname2").value = primary.username;
  // Without its password (the keyring kept it locked) the account is only filled in: logging in
  // with an empty one would record that as the account's password.
  if (primary.auto_login !== true || password === "") {
    text("lobby-user", "未登录");
    return;
  }
  text("lobby-user", "正在登录：" + primary.username);
  const answer = await lobbyLogin(primary.username, password);
  if (!answer.ok) {
    showAccount("");
    text("login-error2", "自动登录失败：" + (answer.message || "请重新登录"));
    opengame_login();
    return;
  }
  command("setprimaryaccount", { account: primary.username, password, auto_login: true });
  showAccount(primary.username);
}

loginAgain();

// --- hotkeys ------------------------------------------------------------------------------------

const hotkeys = [
  { name: "小号多开", label: "小号多开", key: "Ctrl + Alt + N" },
  { name: "隐藏游戏", label: "老板键", key: "Ctrl + Alt + Z" },
  { name: "全屏切换", label: "全屏切换", key: "Ctrl + Alt + X" },
  { name: "刷新页面", label: "刷新页面", key: "Ctrl + Alt + R" },
  { name: "切换界面", label: "切换界面", key: "Ctrl + Alt + W" },
  { name: "一键清理", label: "一键清理", key: "Ctrl + Alt + C" }
];

try {
  const saved = JSON.parse(load("hotkeys") || "[]");
  if (Array.isArray(saved) && saved.length === hotkeys.length)
    saved.forEach((key, i) => { if (typeof key === "string" && key) hotkeys[i].key = key; });
} catch (error) {
  // Saved bindings that don't read keep the defaults.
}

// A key press in a binding field becomes the binding: modifiers and one key.
function bindingOf(event) {
  let key = "";
  if (/^F([1-9]|1[0-2])$/.test(event.key))
    key = event.key;
  else if (event.key === "Tab")
    key = "Tab";
  else if (/^Key[A-Z]$/.test(event.code))
    key = event.code.substring(3);
  else if (/^Digit[0-9]$/.test(event.code))
    key = event.code.substring(5);
  if (!key)
    return "";
  const parts = [];
  if (event.ctrlKey)
    parts.push("Ctrl");
  if (event.altKey)
    parts.push("Alt");
  if (event.shiftKey)
    parts.push("Shift");
  parts.push(key);
  return parts.join(" + ");
}

hotkeys.forEach((hotkey, index) => {
  const row = document.createElement("div");
  row.className = "hotkey";
  row.innerHTML = '<span></span><input readonly>';
  row.querySelector("span").textContent = hotkey.label;
  const input = row.querySelector("input");
  input.id = "hotkey-" + index;
  input.dataset.name = hotkey.name;
  input.value = hotkey.key;
  input.addEventListener("keydown", (event) => {
    event.preventDefault();
    const binding = bindingOf(event);
    if (binding)
      input.value = binding;
  });
  document.getElementById("hotkeys").appendChild(row);
});

function sendHotkeys() {
  hotkeys.forEach((hotkey, index) => {
    command("updatehotkey", { name: hotkey.name, key: document.getElementById("hotkey-" + index).value });
  });
}

function saveHotkeys() {
  sendHotkeys();
  save("hotkeys", JSON.stringify(hotkeys.map((_, i) => document.getElementById("hotkey-" + i).value)));
  text("hotkey-note", bridge("starterAction") ? "快捷键已生效" : "请在客户端中设置");
}

// The bindings are in force from the lobby's start on.
sendHotkeys();

// --- autostart ----------------------------------------------------------------------------------

const autostart = document.getElementById("autostart");
autostart.checked = load("autostart") === "1";
autostart.disabled = !bridge("starterAction");
autostart.addEventListener("change", () => {
  const key = autostart.checked ? "1" : "0";
  command("autostart", { key });
  save("autostart", key);
});

// --- cache and memory ---------------------------------------------------------------------------

function formatSize(bytes) {
  // The figure arrives as a signed 32-bit number: past 2 GiB it wraps.
  const size = bytes < 0 ? bytes + 4294967296 : bytes;
  if (size < 1024 * 1024)
    return (size / 1024).toFixed(1) + " KB";
  return (size / 1024 / 1024).toFixed(1) + " MB";
}

function showCacheSize() {
  text("cache-size", bridge("getcachesize") ? formatSize(window.getcachesize()) : "--");
}

// Called by the client once per file that the clearing removed, with the share done so far.
window.updatecacheprocess = function (percent) {
  document.getElementById("cache-progress").value = percent;
  if (percent >= 100)
    finishClearing();
};

let clearing = null;
function finishClearing() {
  if (clearing === null)
    return;
  clearTimeout(clearing);
  clearing = null;
  document.getElementById("cache-clear").disabled = false;
  document.getElementById("cache-progress").value = 100;
  showCacheSize();
  text("status", "缓存已清理");
}

function clearCache() {
  if (!bridge("clearcache") || clearing !== null)
    return;
  document.getElementById("cache-clear").disabled = true;
  document.getElementById("cache-progress").value = 0;
  text("status", "正在清理缓存…");
  // Without files to remove no progress comes at all.
  clearing = setTimeout(finishClearing, 3000);
  window.clearcache();
}

// Polled, so as cheap as a page can be: nothing while the lobby is hidden, and the text is only
// touched when the figure changed (writing the same text still lays out and paints the page).
function showMemory() {
  if (document.hidden)
    return;
  const figure = bridge("getusememory") ? window.getusememory() + "%" : "--";
  const shown = document.getElementById("memory");
  if (shown.textContent !== figure)
    shown.textContent = figure;
}

function clearMemory() {
  if (bridge("clearmemory"))
    text("status", window.clearmemory() ? "内存已释放" : "内存释放失败");
  showMemory();
}

// The game windows fill the cache while the lobby shows: the figures follow.
showCacheSize();
showMemory();
setInterval(() => {
  if (document.hidden)
    return;
  if (clearing === null)
    showCacheSize();
  showMemory();
}, 3000);
document.addEventListener("visibilitychange", () => {
  if (document.hidden)
    return;
  if (clearing === null)
    showCacheSize();
  showMemory();
});

// --- one-key clean-up ---------------------------------------------------------------------------

// The client's one-key clean-up (the hotkey, in the lobby or in a game window) does what these
// records say; without them it cleans nothing. Both are on until the user turns them off.
const cleanOptions = [
  { id: "clean-cache", records: ["clearlablecache", "clearmemory"] },
  { id: "clean-memory", records: ["clearlablememory"] }
];

cleanOptions.forEach((option) => {
  const box = document.getElementById(option.id);
  const stored = load(option.records[0]).toLowerCase();
  box.checked = stored !== "false";
  box.disabled = !bridge("savedata");
  const write = () => option.records.forEach((key) => save(key, box.checked ? "true" : "false"));
  // A first start (or a record another page left out) gets the records the boxes show.
  if (option.records.some((key) => load(key).toLowerCase() !== (box.checked ? "true" : "false")))
    write();
  box.addEventListener("change", write);
});

// --- version and update -------------------------------------------------------------------------

const version = command("getVersion");
text("version", version ? "v" + version : "未安装版本");

// The client ends itself once the installer runs: the user is told first, and the command goes
// out after the notice had a moment on screen.
let updating = false;
function update() {
  if (!bridge("starterAction") || updating)
    return;
  updating = true;
  document.getElementById("update").disabled = true;
  text("update-text", "正在下载更新。下载完成后客户端将关闭并安装新版本，安装完成后请重新打开。");
  document.getElementById("update-mask").classList.add("open");
  text("status", "正在下载更新…");
  setTimeout(() => {
    command("update", { url: "https://" + location.host + "/download/kelvo-demo-update.run" });
  }, 2000);
}

text("status", "大厅已就绪");
// Tells the demo site that the page finished loading in a browser that runs its scripts.
window.addEventListener("load", () => fetch("/veduz/ready", { cache: "no-store" }).catch(() => {}));
