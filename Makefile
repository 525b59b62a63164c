# The two commands: `make run [FILES="a.md b.md"]` and `make test`.
BUILD := build
JOBS := $(shell nproc)
BINARY := $(BUILD)/src/lib/brindlemar

.PHONY: all bootstrap build run serve test bench fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available, so the desktop window cannot open."; \
		echo "Run 'make serve' to use the browser edition at http://127.0.0.1:5178/ instead."; \
		exit 1; \
	fi
	@$(BINARY) $(FILES)

serve: build
	@node scripts/static-server.mjs $(BUILD)/web-dist 5178

test: build
	@node scripts/run-tests.mjs

bench: build
	@cmake --build $(BUILD)/bench -j$(JOBS) -- --no-print-directory
	@for program in $(BUILD)/bench/*_bench; do echo "== $$program"; $$program || exit 1; done

# The Markdown extraction under libFuzzer (clang), for FUZZ_SECONDS seconds.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j$(JOBS) --target index_fuzz -- --no-print-directory
	@mkdir -p build-fuzz/corpus
	@build-fuzz/tests/native/index/index_fuzz -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus

clean:
	rm -rf $(BUILD)
