# The build's settings: the defaults of types/Config. Each is a cache variable SKEWER_<KEY>
# (cmake -DSKEWER_SERVER_URL=https://game.example.org/ ...), may be overridden at run time by the
# settings file and by the environment variable of the same name, and is read in the code as
# Config::Get("<key>"). An empty value means unset. To add a setting, add one line below.
#
# The defaults make a fresh checkout run on its own: servers on loopback, placeholder pages, and no
# pass phrase (one is generated into the user's configuration folder on first run). A pass phrase
# given here ends up in the build folder; prefer the settings file or the environment for it.

set(SKEWER_SETTING_ENTRIES "")
function(skewer_setting key default doc)
  string(TOUPPER "SKEWER_${key}" var)
  set(${var} "${default}" CACHE STRING "${doc}")
  set(value "${${var}}")
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(SKEWER_SETTING_ENTRIES "${SKEWER_SETTING_ENTRIES}    {\"${key}\", \"${value}\"},\n" PARENT_SCOPE)
endfunction()

# Where the settings live.
skewer_setting(config_dir "" "Configuration folder (empty: $XDG_CONFIG_HOME/skewer-dash or ~/.config/skewer-dash)")
skewer_setting(settings_file "" "Runtime settings file (empty: settings.ini in the configuration folder)")
skewer_setting(data_dir "" "The player's data folder (empty: $XDG_DATA_HOME/skewer-dash or ~/.local/share/skewer-dash); for the game server, the folder of server.sqlite")
skewer_setting(prefs_file "" "The preference store file (empty: prefs.sqlite in the data folder)")

# Secrets and trust.
skewer_setting(pass_phrase "" "Cipher pass phrase shared with the game server (empty: generated once per user)")
skewer_setting(ca_file "" "PEM file of the certificate authorities to trust instead of the system store (empty: system store)")

# The game server.
skewer_setting(server_url "" "Production game server base URL, ending with / (empty: the game runs a local server on loopback)")
skewer_setting(dev_server_url "" "Development game server base URL, ending with / (empty: as server_url)")
skewer_setting(request_timeout "" "Request timeout in seconds (empty: 10)")
skewer_setting(dev_request_timeout "" "Request timeout in seconds in development mode (empty: 100)")

# The game server's own settings (skewer-server serve and admin): each is also an option of serve,
# with - for _. The package's file is /etc/skewer-server/skewer-server.conf.
skewer_setting(listen "" "Game server: HOST:PORT of the game's API (empty: 127.0.0.1:0, a free port)")
skewer_setting(console_listen "" "Game server: HOST:PORT of the operators' console (empty: 127.0.0.1:0; off: none)")
skewer_setting(database "" "Game server: a postgresql:// URL without a password, or an SQLite file (empty: server.sqlite in data_dir)")
skewer_setting(database_url_file "" "Game server: a file whose first line is the database URL (may hold the password)")
skewer_setting(tls_cert "" "Game server: PEM certificate chain for HTTPS (reloaded on SIGHUP)")
skewer_setting(tls_key "" "Game server: PEM private key of tls_cert")
skewer_setting(public_url "" "Game server: the base URL players reach, ending with / (empty: its own address)")
skewer_setting(workers "" "Game server: request threads, 1 to 256 (empty: one per core, at least 4)")
skewer_setting(trusted_proxies "" "Game server: load balancers whose X-Forwarded-For is believed, separated by commas")
skewer_setting(access_log "" "Game server: 1 to log one line per call")
skewer_setting(log_level "" "The log's level, of the game and the game server: debug, info or error (empty: info)")
skewer_setting(chart_js_dir "" "Game server: the folder of Chart.js for the console (empty: /usr/share/javascript/chart.js)")

# Identity of the app and its sign-in clients.
skewer_setting(identifier "com.example.skewerdash" "Package identifier of the app as installed")
skewer_setting(google_web_client_id "skewer-dash-local.apps.example.com" "OAuth web client id for Google sign-in")
skewer_setting(facebook_app_id "skewer-dash-local" "Facebook app id: the audience of Facebook ID tokens at the game server")
skewer_setting(google_keys_file "" "Game server: JWKS or PEM public keys for Google ID tokens (empty: provider_keys.pem in the configuration folder, when present)")
skewer_setting(smtp_url "" "Game server: SMTP server for the outbox, smtp://host:port or smtps://host:port (empty: mails stay in the outbox)")
skewer_setting(smtp_from "" "Game server: the sender address of its mails")
skewer_setting(smtp_user "" "Game server: SMTP login (sent over TLS only)")
skewer_setting(smtp_password "" "Game server: SMTP password; prefer the settings file or the environment")
skewer_setting(facebook_keys_file "" "Game server: JWKS or PEM public keys for Facebook ID tokens (empty: as for Google)")
skewer_setting(trust_sign_in_stand_in "" "Game server: 1 to accept the sign-in stand-ins' tokens for a provider without a keys file (the game's local server sets it)")
skewer_setting(google_authorization_endpoint "" "Google sign-in through the browser: the OAuth authorization endpoint (empty: the stand-in)")
skewer_setting(google_token_endpoint "" "Google sign-in through the browser: the OAuth token endpoint")
skewer_setting(facebook_authorization_endpoint "" "Facebook login through the browser: the OAuth authorization endpoint (empty: the stand-in)")
skewer_setting(facebook_token_endpoint "" "Facebook login through the browser: the OAuth token endpoint")
skewer_setting(survey_api_key "00000000-0000-4000-8000-000000000000" "The survey service's API key for this game")

# Pages and links.
skewer_setting(web_url_app_link "https://example.com/" "The maker's web site")
skewer_setting(help_page_url "https://example.com/help" "Help and FAQ page")
skewer_setting(fb_page_url "https://example.com/facebook" "Facebook page (web)")
skewer_setting(fb_app_url "fb://page/0" "Facebook page (app deep link)")
skewer_setting(insta_page_url "https://example.com/instagram" "Instagram page (web)")
skewer_setting(insta_app_url "instagram://user?username=example" "Instagram page (app deep link)")
skewer_setting(telegram_page_url "https://example.com/telegram" "Telegram channel (web)")
skewer_setting(telegram_app_url "tg://resolve?domain=example" "Telegram channel (app deep link)")
skewer_setting(twitter_page_url "https://example.com/twitter" "Twitter page (web)")
skewer_setting(twitter_app_url "twitter://user?screen_name=example" "Twitter page (app deep link)")
skewer_setting(game_icon_url_template "" "Base URL of the game icons, ending with / (empty: the game server's icons/)")
skewer_setting(brimo_network_url "https://example.com/network" "The partner network's web page")

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/skewer/BuildSettings.inc
  CONTENT "// Generated by cmake/Settings.cmake. Do not edit.\n@SKEWER_SETTING_ENTRIES@" @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
