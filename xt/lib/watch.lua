-- MAME autoboot script for scripts/xt.sh (MAME 0.251's Lua API).
-- Watches the CGA text screen of the emulated XT once a video frame (59.92
-- Hz): keeps every line that scrolls off the top (one row at a time, or
-- several in one INT 10h call of the program), notes the emulated time
-- at which marker texts first show, and takes the screen and the cursor at
-- the instant the program ends. Every write to the INT 22h-24h vectors
-- (0000:0088-0093) is noted: DOS sets INT 22h when EXEC hands over to the
-- program and restores it when the program ends (its INT 21h AH=4Ch),
-- which dates both ends to the instruction. A batch file that runs the
-- program again (the boot floppy's after a report file that cannot be
-- made) gives a run each; the screen is taken at the last one's end.
-- Floppy calls of INT 13h are noted (floppy.txt). After
-- the batch file's end marker, or at the limit, it
-- writes its files and ends MAME.
-- Environment: XT_OUT (folder for the files), XT_LIMIT (emulated seconds),
-- XT_STOP ("MARKER+SECONDS", e.g. "part5+1": the machine is switched off
-- that long after the marker shows; DOS never closes the program's files,
-- and the floppy keeps what was written to it).

local out = os.getenv("XT_OUT") or "."
local limit = tonumber(os.getenv("XT_LIMIT") or "300")
local VRAM = 0xB8000
local mem = manager.machine.devices[":maincpu"].spaces["program"]

local function now() return manager.machine.time:as_double() end

local function cells_of_row(r)
  local t = {}
  for c = 0, 159 do t[#t + 1] = string.char(mem:read_u8(VRAM + r * 160 + c)) end
  return table.concat(t)
end

local function screen_cells()
  local rows = {}
  for r = 0, 24 do rows[#rows + 1] = cells_of_row(r) end
  return rows
end

local function text_of(cells)
  local t = {}
  for c = 1, 159, 2 do t[#t + 1] = cells:sub(c, c) end
  return table.concat(t)
end

local function write_file(name, data)
  local f = assert(io.open(out .. "/" .. name, "wb"))
  f:write(data)
  f:close()
end

-- Lines that leave the top of the screen, in order. The BIOS's scroll
-- first writes the first cell of row 0 (B8000h) while the cursor is on the
-- bottom row; at that moment row 0 still holds the line leaving.
-- A scroll of several rows at once (INT 10h AH=06h, AL rows, the whole
-- screen) is seen at its INT 10h instruction instead, its rows kept before
-- the BIOS moves them, and its write of row 0 is then not counted again.
local scrolled = {}
local row0_seen = false
ROW0_TAP = mem:install_write_tap(VRAM, VRAM, "xt_row0", function(offset, data, mask)
  if row0_seen then
    row0_seen = false
  elseif mem:read_u8(0x451) == 24 then
    scrolled[#scrolled + 1] = cells_of_row(0)
  end
end)

local markers = {
  { "batch-begin", "XTH-BEGIN" },
  { "banner", "HDCPROBE, version" },
  { "wait3", "Waiting 3 seconds" },
  { "file-notice", "Because you used the /FILE switch" },
  { "part1", "Part 1 of 5" },
  { "part2", "Part 2 of 5" },
  { "part3", "Part 3 of 5" },
  { "part4", "Part 4 of 5" },
  { "part5", "Part 5 of 5" },
  -- section 5's steps, by their labels (looked for once part5 shows)
  { "step1", "To reset itself" },
  { "step2", "To test its RAM" },
  { "step3", "To do a self-test" },
  { "step4", "Drive parameters" },
  { "step5", "Reporting as 'ready'" },
  { "step6", " - Recalibrate" },
  { "step7", "Seek to cylinder 5" },
  { "step8", "Read first sector on cyl 5" },
  { "step9", "Seek to cylinder 0" },
  { "step10", "Read first sector on cyl 0" },
  { "batch-end", "XTH-END" },
}
local seen, order = {}, {}

-- The IBM BIOS stops at a POST error (1701 with MAME's disk adapter) until
-- F1; the keyboard stand-in types nothing, so F1 goes into the BIOS's key
-- buffer (0040:001Eh) as a key press would put it there.
local f1_prompt, f1_done = '(RESUME = "F1" KEY)', false
local function press(word)
  local tail = mem:read_u16(0x41C)
  mem:write_u16(0x400 + tail, word)
  tail = tail + 2
  if tail >= 0x3E then tail = 0x1E end
  mem:write_u16(0x41C, tail)
end

local ivt = {}
local at_exit = nil   -- the screen, cursor and scrolled lines when the program last ended
local exiting = false -- a program's AH=4Ch came, and DOS has not yet restored INT 22h
local ends = {}       -- where among the writes DOS did so
IVT_TAP = mem:install_write_tap(0x88, 0x93, "xt_ivt", function(offset, data, mask)
  local t = now()
  ivt[#ivt + 1] = string.format("%.6f %05X", t, offset)
  if offset == 0x88 and exiting then
    exiting = false
    ends[#ends + 1] = #ivt
    at_exit = { time = t, rows = screen_cells(), scrolled = #scrolled,
                row = mem:read_u8(0x451), column = mem:read_u8(0x450) }
  end
end)

-- Every INT 13h instruction reads its vector (0000:004Ch); the registers
-- then are the caller's, and CS:IP is just past the instruction (CD 13).
-- Other reads of the vector are not calls, nor is a ROM's call on behalf
-- of one (the XTIDE Universal BIOS passes a floppy call on that way).
-- Floppy calls from RAM (DL below 80h) are noted: time, function, sector
-- count, CX and DX.
local cpu = manager.machine.devices[":maincpu"]
-- The XT's memory refresh (DMA channel 0) reads every address of the
-- first 64 KB once a second, the vectors too, whatever the processor is
-- doing: it may read one just after that INT returned, the registers
-- still those of the call. The processor reads a vector with the FLAGS of
-- the INT just pushed (an 8088 pushes bits 12-15 and bit 1 set).
local function entering_int()
  local top = cpu.state["SS"].value * 16 + cpu.state["SP"].value
  return (mem:read_u16(top) & 0xF002) == 0xF002
end
local disk_calls = {}
INT13_TAP = mem:install_read_tap(0x4C, 0x4C, "xt_int13", function(offset, data, mask)
  local dx = cpu.state["DX"].value
  if (dx & 0xFF) < 0x80 and entering_int() then
    local at = cpu.state["CS"].value * 16 + ((cpu.state["IP"].value - 2) & 0xFFFF)
    if at < 0xA0000 and mem:read_u8(at) == 0xCD and mem:read_u8(at + 1) == 0x13 then
      local ax = cpu.state["AX"].value
      disk_calls[#disk_calls + 1] = string.format("%.6f %02X %d %04X %04X", now(), ax >> 8, ax & 0xFF,
                                                  cpu.state["CX"].value, dx)
    end
  end
  return data
end)

-- A program's end: INT 21h AH=4Ch from RAM, once HDCPROBE has shown its
-- banner (the shell never ends).
INT21_TAP = mem:install_read_tap(0x84, 0x84, "xt_int21", function(offset, data, mask)
  if seen["banner"] and cpu.state["AX"].value >> 8 == 0x4C and entering_int() then
    local at = cpu.state["CS"].value * 16 + ((cpu.state["IP"].value - 2) & 0xFFFF)
    if at < 0xA0000 and mem:read_u8(at) == 0xCD and mem:read_u8(at + 1) == 0x21 then exiting = true end
  end
  return data
end)

INT10_TAP = mem:install_read_tap(0x40, 0x40, "xt_int10", function(offset, data, mask)
  local ax = cpu.state["AX"].value
  local rows = ax & 0xFF
  if ax >> 8 == 0x06 and rows >= 2 and rows <= 24 and cpu.state["CX"].value == 0
     and cpu.state["DX"].value >> 8 == 24 and entering_int() then
    local at = cpu.state["CS"].value * 16 + ((cpu.state["IP"].value - 2) & 0xFFFF)
    if mem:read_u8(at) == 0xCD and mem:read_u8(at + 1) == 0x10 then
      for r = 0, rows - 1 do scrolled[#scrolled + 1] = cells_of_row(r) end
      row0_seen = true
    end
  end
  return data
end)

local finished, end_at = false, nil
local stop_marker, stop_after = (os.getenv("XT_STOP") or ""):match("^([%w-]+)%+([%d.]+)$")
local power_off_at = nil

local function finish(reason)
  local rows = screen_cells()
  local tl = {}
  for _, k in ipairs(order) do tl[#tl + 1] = string.format("%s %.6f", k, seen[k]) end
  -- Each run's start: the last INT 22h write before its end, after the
  -- previous run's (EXEC handing over; a run writes none). A run that did
  -- not end, the only one, starts at the last write before its banner.
  local function write_at(i)
    local t, a = ivt[i]:match("^(%S+) (%S+)$")
    return a == "00088" and t or nil
  end
  local runs = {}
  if seen["banner"] then
    for k = 1, math.max(#ends, 1) do
      local start = nil
      for i = (ends[k - 1] or 0) + 1, (ends[k] or #ivt + 1) - 1 do
        local t = write_at(i)
        if t and (ends[k] or tonumber(t) <= seen["banner"]) then start = t end
      end
      runs[#runs + 1] = { start = start, stop = ends[k] and write_at(ends[k]) }
    end
  end
  if #runs > 1 then
    for k, r in ipairs(runs) do tl[#tl + 1] = string.format("run%d %s %s", k, r.start or "-1", r.stop) end
  end
  local last = runs[#runs]
  if last and last.start then tl[#tl + 1] = "start " .. last.start end
  if last and last.stop then tl[#tl + 1] = "end " .. last.stop end
  tl[#tl + 1] = string.format("stop %.6f", now())
  write_file("timeline.txt", table.concat(tl, "\n") .. "\n")
  -- transcript.cells: every line, 160 bytes each (character, attribute):
  -- those scrolled off, then the final screen
  local all = {}
  for _, l in ipairs(scrolled) do all[#all + 1] = l end
  for _, l in ipairs(rows) do all[#all + 1] = l end
  write_file("transcript.cells", table.concat(all))
  write_file("final.cells", table.concat(rows))
  if at_exit then
    write_file("exit.cells", table.concat(at_exit.rows))
    -- where the program's lines end: lines scrolled off by then, cursor
    write_file("exit.txt", string.format("%d %d %d\n", at_exit.scrolled, at_exit.row, at_exit.column))
  end
  write_file("floppy.txt", table.concat(disk_calls, "\n") .. (#disk_calls > 0 and "\n" or ""))
  write_file("status.txt", reason .. "\n")
end

emu.register_periodic(function()
  if finished then return end
  local t = now()
  local rows = screen_cells()
  local texts = {}
  for _, r in ipairs(rows) do texts[#texts + 1] = text_of(r) end
  local screen = table.concat(texts, "\n")
  if not f1_done and screen:find(f1_prompt, 1, true) then
    f1_done = true
    press(0x3B00)
  end
  for _, m in ipairs(markers) do
    local k = m[1]
    if not seen[k] and (k:sub(1, 4) ~= "step" or seen["part5"]) and screen:find(m[2], 1, true) then
      seen[k] = t
      order[#order + 1] = k
      if k == "batch-end" then end_at = t + 1.0 end   -- let DOS settle, then stop
      if k == stop_marker then power_off_at = t + tonumber(stop_after) end
    end
  end
  if power_off_at and t >= power_off_at then
    finished = true
    finish("power-off")
    manager.machine:exit()
  elseif (end_at and t >= end_at) or t > limit then
    finished = true
    finish(end_at and "done" or "time-limit")
    manager.machine:exit()
  end
end)
