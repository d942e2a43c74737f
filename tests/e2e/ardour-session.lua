-- Drives Ardour headless: a new 48 kHz session on the Dummy backend, one stereo track with the
-- plug-in inserted as VST3, a few seconds of a generator recorded, saved and closed.
-- Arguments: SESSION_FOLDER SESSION_NAME PLUGIN_NAME GENERATOR SECONDS [PARAMETER_NAME VALUE]
--            or SESSION_FOLDER SESSION_NAME PLUGIN_NAME GENERATOR SECONDS play-from-disk [INSTANCES]
-- With a parameter, that parameter is set before recording (the render test). With
-- play-from-disk the track is named "Audio" and monitors its disk, so that a session opened in
-- Ardour's window plays the take back through the plug-in (the editor test); a loop range over the
-- take cannot be made from Lua, so the take's place is printed for the caller to add one. INSTANCES
-- (default 1) instances of the plug-in follow one another on the track.
-- Prints "plugin=...", "latency=...", "parameter=...", "take=START END" and "saved=..." lines;
-- exits non-zero when the plug-in is missing or anything else fails.

local folder, name, pluginName, generator, seconds = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5])
local playFromDisk = arg[6] == "play-from-disk"
local instances = playFromDisk and tonumber(arg[7] or "1") or 1
local paramName, paramValue = nil, nil
if not playFromDisk then paramName, paramValue = arg[6], tonumber(arg[7]) end
assert(folder and name and pluginName and generator and seconds,
       "usage: FOLDER NAME PLUGIN GENERATOR SECONDS [PARAM VALUE | play-from-disk]")

local function fail(message)
  print("ERROR: " .. message)
  os.exit(1)
end

ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no Dummy backend") end
backend:set_device_name(generator)
backend:set_sample_rate(48000)
backend:set_buffer_size(playFromDisk and 1024 or 512)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

local session = create_session(folder, name, 48000)
if not session then fail("no session created at " .. folder) end

local tracks = Session:new_audio_track(2, 2, nil, 1, playFromDisk and "Audio" or "Render", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
if not track then fail("no track") end

-- The track records what the generator feeds the first two capture ports.
local engine = Session:engine()
local _, t = engine:get_backend_ports("", ARDOUR.DataType("audio"),
                                      ARDOUR.PortFlags.IsOutput | ARDOUR.PortFlags.IsPhysical, C.StringVector())
local capture = t[4]
if capture:size() < 2 then fail("the Dummy backend has fewer than two capture ports") end
track:input():disconnect_all(nil)
track:input():audio(0):connect(capture:at(0))
track:input():audio(1):connect(capture:at(1))

-- Ardour drops a plug-in it cannot find without a word: check every step.
local plugin = ARDOUR.LuaAPI.new_plugin(Session, pluginName, ARDOUR.PluginType.VST3, "")
if plugin:isnil() then fail("VST3 plug-in \"" .. pluginName .. "\" not found") end
if not track:add_processor_by_index(plugin, 0, nil, true) then fail("the plug-in could not be inserted") end
local insert = track:nth_plugin(0):to_insert()
if insert:isnil() then fail("the plug-in is not on the track") end
for i = 2, instances do
  local another = ARDOUR.LuaAPI.new_plugin(Session, pluginName, ARDOUR.PluginType.VST3, "")
  if another:isnil() or not track:add_processor_by_index(another, i - 1, nil, true) then
    fail("instance " .. i .. " of the plug-in could not be inserted")
  end
end
print("plugin=" .. insert:plugin(0):name())
print("plugin_type=" .. insert:type())

if paramName and paramValue then
  -- Find the control by the plug-in's own parameter name; values are normalised for VST3.
  local instance = insert:plugin(0)
  local found = nil
  for i = 0, instance:parameter_count() - 1 do
    if instance:parameter_label(i) == paramName then found = i break end
  end
  if found == nil then fail("no parameter named " .. paramName) end
  if not ARDOUR.LuaAPI.set_processor_param(track:nth_plugin(0), found, paramValue) then
    fail("could not set " .. paramName)
  end
  print("parameter=" .. paramName .. " index=" .. found .. " value=" .. ARDOUR.LuaAPI.get_processor_param(track:nth_plugin(0), found, true))
end

-- Record.
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)

print("latency=" .. insert:signal_latency())
local playlist = track:playlist()
print("regions=" .. playlist:region_list():size())
if playlist:region_list():size() < 1 then fail("nothing was recorded") end

if playFromDisk then
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
  local region = nil
  for r in playlist:region_list():iter() do region = r break end
  print("take=" .. region:position():str() .. " " .. (region:position() + region:length()):str())
end

Session:save_state("", false, false, false, false, false)
close_session()
print("saved=" .. folder)
