# Set-up in one command each: `make run` (or `make run-gfx`) and `make test`.
# Reliability: `make sanitize`, `make fuzz` (FUZZ_SECONDS), `make soak` (SOAK_YEARS).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SOAK_YEARS ?= 5000

.PHONY: deps build run run-gfx test bench sanitize fuzz soak clean

deps:
	@sh scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/quibtty $(ARGS)

run-gfx: build
	$(BUILD)/quibgfx $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/quibbench
	$(BUILD)/quibgfxbench

sanitize: deps
	@sh scripts/sanitize-deps
	JOBS=$(JOBS) sh scripts/sanitize $(SANITIZE_BUILD)

fuzz: deps
	@sh scripts/sanitize-deps
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run $(FUZZ_BUILD)

soak: build
	python3 scripts/soak --years $(SOAK_YEARS) --binary $(BUILD)/quibtty

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
