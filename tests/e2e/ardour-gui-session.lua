-- Makes the session the editor test opens in Ardour's window: 48 kHz on the Dummy backend, one
-- stereo track holding a few seconds of a recorded generator, the plug-in inserted as VST3, the
-- track monitoring its disk, a loop range over the take. Saved and closed.
-- Arguments: SESSION_FOLDER SESSION_NAME PLUGIN_NAME GENERATOR SECONDS
-- Prints "plugin=...", "take=START END" and "saved=..." lines; exits non-zero when anything fails.

local folder, name, pluginName, generator, seconds = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5])
assert(folder and name and pluginName and generator and seconds, "usage: FOLDER NAME PLUGIN GENERATOR SECONDS")

local function fail(message)
  print("ERROR: " .. message)
  os.exit(1)
end

ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no Dummy backend") end
backend:set_device_name(generator)
backend:set_sample_rate(48000)
backend:set_buffer_size(1024)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

local session = create_session(folder, name, 48000)
if not session then fail("no session created at " .. folder) end

local tracks = Session:new_audio_track(2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
if not track then fail("no track") end

local engine = Session:engine()
local _, t = engine:get_backend_ports("", ARDOUR.DataType("audio"),
                                      ARDOUR.PortFlags.IsOutput | ARDOUR.PortFlags.IsPhysical, C.StringVector())
local capture = t[4]
if capture:size() < 2 then fail("the Dummy backend has fewer than two capture ports") end
track:input():disconnect_all(nil)
track:input():audio(0):connect(capture:at(0))
track:input():audio(1):connect(capture:at(1))

local plugin = ARDOUR.LuaAPI.new_plugin(Session, pluginName, ARDOUR.PluginType.VST3, "")
if plugin:isnil() then fail("VST3 plug-in \"" .. pluginName .. "\" not found") end
if not track:add_processor_by_index(plugin, 0, nil, true) then fail("the plug-in could not be inserted") end
local insert = track:nth_plugin(0):to_insert()
if insert:isnil() then fail("the plug-in is not on the track") end
print("plugin=" .. insert:plugin(0):name())

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
if track:playlist():region_list():size() < 1 then fail("nothing was recorded") end

-- Played back from disk, looped over the take.
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
local region = nil
for r in track:playlist():region_list():iter() do region = r break end
-- Lua cannot make a location: the test script adds the loop range to the saved session.
print("take=" .. region:position():str() .. " " .. (region:position() + region:length()):str())

Session:save_state("", false, false, false, false, false)
close_session()
print("saved=" .. folder)
