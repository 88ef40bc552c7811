# make        builds build/accrue
# make run    builds and runs it
# make test   installs what the tests need where it is missing, builds, runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps configure format clean screenshot

all: $(BUILD)/accrue

configure: $(BUILD)/CMakeCache.txt

$(BUILD)/CMakeCache.txt: CMakeLists.txt
	cmake -S . -B $(BUILD)

$(BUILD)/accrue: configure FORCE
	cmake --build $(BUILD) -j $(JOBS) --target accrue

run: $(BUILD)/accrue
	./$(BUILD)/accrue

deps:
	./scripts/install-deps

test: deps configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The README's picture, made from the program's own screen.
screenshot: configure
	cmake --build $(BUILD) -j $(JOBS) --target screen_dump
	python3 scripts/screenshot.py $(BUILD)/screen_dump docs/screen.svg

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)

FORCE:
