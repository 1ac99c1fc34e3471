# Sourced by the browser build scripts: lets Debian's emscripten find the
# acorn module of Debian's node-acorn under the Node.js of the build machine.
acorn_dir=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package.json$' | head -n 1)
if [ -n "$acorn_dir" ]; then
    NODE_PATH=$(dirname "$(dirname "$acorn_dir")")${NODE_PATH:+:$NODE_PATH}
    export NODE_PATH
fi
