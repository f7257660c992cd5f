# The front end inside the native build: installed from its lock file (scripts/install-frontend-packages.sh) and
# built by Vite into the build tree, never into frontend/dist, again whenever its sources, its settings files, its
# lock file or VERSION change.
#
# VANTORO_FRONTEND_MODE picks the settings file frontend/.env.<mode>. Empty means "production", or "desktop-e2e" in
# test builds (VANTORO_TEST_SETTINGS), whose loopback stand-ins keep the tests off every outside host. Only test
# builds may embed another mode than "production". A VITE_… environment variable present when the front end is built
# wins over its settings file, as in Vite.
set(VANTORO_FRONTEND_MODE "" CACHE STRING
    "Front-end build mode (frontend/.env.<mode>); empty: production, or desktop-e2e in test builds")
# A test build's page reaches the backend stand-in at the port its settings file names (54321 in
# .env.desktop-e2e, where scripts/run.sh --local starts it). "free" gives the build a port of its own, picked once
# when the folder is first configured, so that the tests' desktop apps never reach a local run's stand-in.
set(VANTORO_TEST_BACKEND_PORT "" CACHE STRING
    "Test builds: the backend stand-in's port the front end embeds; empty: its settings file's, free: one of its own")

find_program(VANTORO_NODE node REQUIRED)
find_program(VANTORO_NPX npx REQUIRED)

# Sets OUT_DIR to the folder that receives dist/ (the build output), settings.json (the settings Vite used) and
# build.stamp (the file to depend on).
function(vantoro_add_frontend_build out_dir)
  if(VANTORO_FRONTEND_MODE)
    set(mode "${VANTORO_FRONTEND_MODE}")
  elseif(VANTORO_TEST_SETTINGS)
    set(mode desktop-e2e)
  else()
    set(mode production)
  endif()
  set(frontend "${PROJECT_SOURCE_DIR}/frontend")
  if(NOT EXISTS "${frontend}/.env.${mode}")
    message(FATAL_ERROR "VANTORO_FRONTEND_MODE: frontend/.env.${mode} does not exist")
  endif()
  if(NOT mode STREQUAL "production" AND NOT VANTORO_TEST_SETTINGS)
    message(FATAL_ERROR "VANTORO_FRONTEND_MODE \"${mode}\": only test builds (VANTORO_TEST_SETTINGS) may embed a "
                        "front end with other settings than production's")
  endif()

  set(environment)
  if(VANTORO_TEST_BACKEND_PORT AND NOT mode STREQUAL "production")
    if(NOT VANTORO_TEST_SETTINGS)
      message(FATAL_ERROR "VANTORO_TEST_BACKEND_PORT: only test builds (VANTORO_TEST_SETTINGS) name a local backend")
    endif()
    if(VANTORO_TEST_BACKEND_PORT STREQUAL "free")
      if(NOT VANTORO_PICKED_BACKEND_PORT)
        # Below Linux's range for ephemeral ports, so that no program given a port of the system's choosing
        # lands on it later.
        execute_process(
          COMMAND "${VANTORO_NODE}" -e [[
            const net = require("node:net");
            const tryPort = (port) => {
              const server = net.createServer();
              server.once("error", () => tryPort(20000 + Math.floor(Math.random() * 12000)));
              server.listen(port, "127.0.0.1", () => server.close(() => console.log(port)));
            };
            tryPort(20000 + Math.floor(Math.random() * 12000));
          ]]
          OUTPUT_VARIABLE picked OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        set(VANTORO_PICKED_BACKEND_PORT "${picked}" CACHE INTERNAL "The port VANTORO_TEST_BACKEND_PORT=free picked")
      endif()
      set(port "${VANTORO_PICKED_BACKEND_PORT}")
    elseif(VANTORO_TEST_BACKEND_PORT MATCHES "^[1-9][0-9]*$" AND VANTORO_TEST_BACKEND_PORT LESS 65536)
      set(port "${VANTORO_TEST_BACKEND_PORT}")
    else()
      message(FATAL_ERROR "VANTORO_TEST_BACKEND_PORT \"${VANTORO_TEST_BACKEND_PORT}\": a port number, free or empty")
    endif()
    # As an environment variable it wins over the settings file, in the build and in settings.json alike.
    set(environment "VITE_BACKEND_URL=http://127.0.0.1:${port}")
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${frontend}/src/*" "${frontend}/public/*")
  list(FILTER sources EXCLUDE REGEX "\\.test\\.[jt]sx?$|/src/test/")
  # The settings files Vite reads for the mode, also those made later.
  file(GLOB settings_files CONFIGURE_DEPENDS "${frontend}/.env" "${frontend}/.env.local" "${frontend}/.env.${mode}"
       "${frontend}/.env.${mode}.local")
  file(GLOB config_files CONFIGURE_DEPENDS "${frontend}/*.json" "${frontend}/*.ts" "${frontend}/index.html")

  set(out "${CMAKE_BINARY_DIR}/frontend/${mode}")
  # Rewritten only when it changes: another port builds the front end again.
  file(CONFIGURE OUTPUT "${out}/build.env" CONTENT "${environment}\n")
  add_custom_command(
    OUTPUT "${out}/build.stamp" "${out}/settings.json"
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/install-frontend-packages.sh"
    COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            "${VANTORO_NPX}" vite build --mode "${mode}" --outDir "${out}/dist" --emptyOutDir --logLevel warn
    COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            "${VANTORO_NODE}" "${PROJECT_SOURCE_DIR}/cmake/frontend-settings.mjs" "${frontend}" "${mode}"
            "${out}/settings.json"
    COMMAND "${CMAKE_COMMAND}" -E touch "${out}/build.stamp"
    WORKING_DIRECTORY "${frontend}"
    DEPENDS ${sources} ${settings_files} ${config_files} "${PROJECT_SOURCE_DIR}/VERSION"
            "${PROJECT_SOURCE_DIR}/src/shared/rules/sign_in_domains.json"
            "${PROJECT_SOURCE_DIR}/scripts/install-frontend-packages.sh"
            "${PROJECT_SOURCE_DIR}/cmake/frontend-settings.mjs" "${out}/build.env"
    COMMENT "Building the front end (mode ${mode})"
    USES_TERMINAL
    VERBATIM)
  set(${out_dir} "${out}" PARENT_SCOPE)
endfunction()
