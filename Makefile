# DORVA — build, run, test and benchmark.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Extra cmake options, e.g. CMAKE_EXTRA=-DDORVA_WERROR=ON (what CI uses).
CMAKE_EXTRA ?=
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA)
# The compiler launcher is chosen after the set-up script ran (it installs
# ccache), so a first `make test` and a later `make run` configure alike.
LANZADOR := if command -v ccache >/dev/null 2>&1; then echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache; fi

.PHONY: all deps configure build run test formato bench clean

all: build

deps:
	@bash scripts/instalar_dependencias.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $$($(LANZADOR)) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/dorva

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Fails on a C++ file that .clang-format would change (CI runs it first).
formato: deps
	@bash scripts/revisar_formato.sh

bench: build
	@cd $(BUILD_DIR) && export MALLOC_MMAP_THRESHOLD_=268435456 MALLOC_TRIM_THRESHOLD_=536870912 && for b in bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD_DIR)
