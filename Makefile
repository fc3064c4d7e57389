# Set-up in one command each: `make run` (or `make run-gfx`) and `make test`.
# `make run` plays in RUNDIR (~/snails), outside the checkout: the pool, its
# log and run record stay there from one run to the next, and a pool named
# in ARGS is a file there.
# Reliability: `make sanitize`, `make fuzz` (FUZZ_SECONDS), `make soak` (SOAK_YEARS).
# In a web browser: `make web` (WEB_BUILD), `make web-test`, `make serve-web` (WEB_PORT).
# CMAKE_FLAGS goes to every configure step (CI passes -DQUIB_WERROR=ON).
# The Python module is built for PYTHON, Debian's interpreter, whose numpy
# and pandas come from apt; `make test` builds and tests it.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
RUNDIR ?= $(or $(HOME),/tmp)/snails
CMAKE_FLAGS ?=
# The programs are built with clang++ where it is installed, else with the
# system's c++: clang's code for the snails' step is some 4 % faster.
COMPILER ?= $(shell command -v clang++ 2>/dev/null || command -v c++ 2>/dev/null || echo c++)
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SOAK_YEARS ?= 5000
PYTHON ?= /usr/bin/python3
WEB_BUILD ?= build-web
WEB_PORT ?= 8017
# Debian's emcc runs its JavaScript tools with the system's node modules,
# which another node first on PATH would not find.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
FORMATTED = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps configure build run run-gfx test bench sanitize fuzz soak format format-check clean \
	web-deps web web-test serve-web

# What the build needs, installed only where it is missing.
deps:
	@PYTHON=$(PYTHON) sh scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(COMPILER) $(CMAKE_FLAGS)

# Everything configured; the steps that run one program build only it.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quibtty
	mkdir -p "$(RUNDIR)"
	cd "$(RUNDIR)" && "$(abspath $(BUILD))/quibtty" $(ARGS)

run-gfx: configure
	cmake --build $(BUILD) -j $(JOBS) --target quibgfx
	mkdir -p "$(RUNDIR)"
	cd "$(RUNDIR)" && "$(abspath $(BUILD))/quibgfx" $(ARGS)

# The tests build the benchmarks too, so that they keep compiling.
test bench: override CMAKE_FLAGS += -DQUIB_BENCHMARKS=ON
test: override CMAKE_FLAGS += -DQUIB_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target quibbenchmarks
	python3 scripts/benchtable $(BUILD)

sanitize: deps
	@sh scripts/sanitize-deps
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" sh scripts/sanitize $(SANITIZE_BUILD)

fuzz: deps
	@sh scripts/sanitize-deps
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) CMAKE_FLAGS="$(CMAKE_FLAGS)" bash fuzz/run $(FUZZ_BUILD)

soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target quibtty
	python3 scripts/soak --years $(SOAK_YEARS) --binary $(BUILD)/quibtty

# The page: WEB_BUILD/index.html, which runs from a static host or a local
# folder alike.
web-deps:
	@sh scripts/install-web-deps

web: web-deps
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target quibweb

# In headless chromium, against the native programs of BUILD.
web-test: web configure
	cmake --build $(BUILD) -j $(JOBS) --target quibrun quibgfx quibgifdump quibplot
	cd web && QUIBWEB_DIR=$(abspath $(WEB_BUILD)) QUIB_BUILD=$(abspath $(BUILD)) node --test test/

# Only the page's own files, and only to this machine's browser.
serve-web: web
	python3 scripts/serve-web $(WEB_BUILD) $(WEB_PORT)

format:
	clang-format -i $(FORMATTED)

format-check:
	clang-format --dry-run --Werror $(FORMATTED)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
