# Copy to build-input/settings.cmake (ignored by git) and fill in. Plain set() calls here
# win over -D values given to cmake. Never commit real keys or secrets.
set(TUNEVANE_CATALOGUE_BASE_URL "https://your-project.supabase.co")
set(TUNEVANE_CATALOGUE_API_KEY "your-anon-public-api-key")
# set(TUNEVANE_SPOTIFY_ACCOUNTS_BASE_URL "https://accounts.spotify.com")
# set(TUNEVANE_SPOTIFY_API_BASE_URL "https://api.spotify.com")
set(TUNEVANE_FALLBACK_CLIENT_ID "00000000000000000000000000000000")
set(TUNEVANE_FALLBACK_CLIENT_SECRET "00000000000000000000000000000000")
set(TUNEVANE_DEFAULT_SPOTIFY_COVER_URL "https://example.com/default-cover.jpg")
set(TUNEVANE_YOUTUBE_COVER_URL "https://example.com/youtube-cover.jpg")
# set(TUNEVANE_ENV_FILE "${CMAKE_CURRENT_LIST_DIR}/.env")
